#pragma once
// A saved asset: its file in the assets folder and the record in "assets.json" that lets the
// interface place it in an edit and open its layer again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assets/layer_configs.h"
#include "automations/record_store.h"
#include "editor/asset.h"
#include "editor/motion.h"
#include "records/records.h"
#include "records/store_file.h"
#include "uploads/uploaded_file.h"

namespace qv::assets {

// Display settings the interface keeps with an asset; the core never interprets them.
struct AssetTransforms {
    std::optional<bool> flip_x;
    std::optional<bool> flip_y;
    std::optional<double> rotation_deg;
    std::optional<double> opacity;
    std::optional<std::string> object_fit;
    std::optional<double> crop_top;
    std::optional<double> crop_right;
    std::optional<double> crop_bottom;
    std::optional<double> crop_left;
    std::optional<editor::RegionTransition> transition;

    bool operator==(const AssetTransforms&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using T = AssetTransforms;
        return records::record<T>("AssetTransforms",                                     //
                                  field("flipX", &T::flip_x).omit_absent(),              //
                                  field("flipY", &T::flip_y).omit_absent(),              //
                                  field("rotationDeg", &T::rotation_deg).omit_absent(),  //
                                  field("opacity", &T::opacity).omit_absent(),           //
                                  field("objectFit", &T::object_fit).omit_absent(),      //
                                  field("cropTop", &T::crop_top).omit_absent(),          //
                                  field("cropRight", &T::crop_right).omit_absent(),      //
                                  field("cropBottom", &T::crop_bottom).omit_absent(),    //
                                  field("cropLeft", &T::crop_left).omit_absent(),        //
                                  field("transition", &T::transition).omit_absent());
    }
};

struct AssetPosition {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const AssetPosition&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using P = AssetPosition;
        return records::record<P>("AssetPosition",                       //
                                  field("x", &P::x).required(),          //
                                  field("y", &P::y).required(),          //
                                  field("width", &P::width).required(),  //
                                  field("height", &P::height).required());
    }
};

// A stored file name must be one plain name in the assets folder; anything else makes the entry
// unreadable, so no delete or overwrite can reach outside the folder.
using uploads::read_plain_file_name;
using uploads::write_file_name;

struct SavedAsset {
    std::string id;
    std::string name;
    std::string file;  // "<id>.<ext>" in the assets folder; never changes
    editor::AssetKind kind{};
    std::string created_at;
    std::optional<std::uint32_t> width;  // written as null when absent
    std::optional<std::uint32_t> height;
    std::optional<AssetTransforms> transforms;
    std::optional<TextConfig> text_config;
    std::optional<ShapeConfig> shape_config;
    std::optional<ImageConfig> image_config;
    std::optional<AssetPosition> position;
    std::optional<std::string> accent_color;

    bool operator==(const SavedAsset&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using A = SavedAsset;
        return records::record<A>(
            "SavedAsset",                                                                   //
            field("id", &A::id).required(),                                                 //
            field("name", &A::name).required(),                                             //
            field("file", &A::file).required().via(read_plain_file_name, write_file_name),  //
            field("kind", &A::kind).required(),                                             //
            field("createdAt", &A::created_at).required(),                                  //
            field("width", &A::width),                                                      //
            field("height", &A::height),                                                    //
            field("transforms", &A::transforms).omit_absent(),                              //
            field("textConfig", &A::text_config).omit_absent(),                             //
            field("shapeConfig", &A::shape_config).omit_absent(),                           //
            field("imageConfig", &A::image_config).omit_absent(),                           //
            field("position", &A::position).omit_absent(),                                  //
            field("accentColor", &A::accent_color).omit_absent());
    }
};

// The managed state of the saved assets, newest first, stored in "assets.json" of the data root and
// announced as "assets://changed" with the whole list.
class AssetsState : public automations::RecordStore<SavedAsset> {
  public:
    AssetsState();

    // "asset_groups.json": the interface's groups, kept as it sent them; a damaged file is kept aside.
    records::StoreFile groups;
};

}  // namespace qv::assets
