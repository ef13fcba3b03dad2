#pragma once
// The timed layers and added audio tracks of an edit, and the volume spans used inside a track and on
// the edit's own sound. Positions and sizes are fractions of the output frame, times seconds on the
// output timeline, volumes 32-bit numbers. Colours are texts here ("#RRGGBB", see parse_colour_text).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/motion.h"
#include "records/records.h"

namespace qv::editor {

enum class AssetKind { Image, Gif, Shape, Text };
constexpr auto json_enum(AssetKind) {
    return records::enum_names<AssetKind>("AssetKind", "image", "gif", "shape", "text").also_unit_objects();
}

// 0xRRGGBB of a colour text: leading "#" are skipped, the next six characters are three hexadecimal
// pairs (a pair that is not hexadecimal is 0), anything after them (an alpha pair) is ignored, and a
// text with fewer than six characters left is black.
std::uint32_t parse_colour_text(std::string_view text);

// A layer drawn over the edited video during [startSeconds, endSeconds]. Every optional key is
// written only when present; for the renderer an absent one means the value in its comment.
struct EditorAsset {
    std::string file;  // in the assets folder; used only when ephemeral_path is absent
    AssetKind kind{};
    double start_seconds = 0;
    double end_seconds = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::optional<std::string> ephemeral_path;  // a staged file that takes the place of `file`
    std::optional<bool> flip_x;                 // false
    std::optional<bool> flip_y;                 // false
    std::optional<double> rotation_deg;         // 0
    std::optional<double> opacity;              // 1
    std::optional<std::string> object_fit;      // "contain"; any text but "cover" and "fill" is contain
    std::optional<double> crop_top;             // 0
    std::optional<double> crop_right;
    std::optional<double> crop_bottom;
    std::optional<double> crop_left;
    std::optional<double> border_width;       // 0
    std::optional<std::string> border_color;  // "#000000"
    std::optional<double> radius_tl;          // 0
    std::optional<double> radius_tr;
    std::optional<double> radius_br;
    std::optional<double> radius_bl;
    std::optional<std::string> shadow_color;  // no shadow
    std::optional<double> shadow_blur;        // 0
    std::optional<double> shadow_offset_x;    // 0
    std::optional<double> shadow_offset_y;    // 0
    std::optional<double> shadow_opacity;     // 1
    std::optional<std::string> mask_ephemeral_path;
    std::optional<std::string> border_ephemeral_path;
    std::optional<double> shape_blur;  // 0
    std::optional<RegionTransition> transition;

    bool operator==(const EditorAsset&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using A = EditorAsset;
        return records::record<A>("EditorAsset",                                                          //
                                  field("file", &A::file).required(),                                     //
                                  field("kind", &A::kind).required(),                                     //
                                  field("startSeconds", &A::start_seconds).required(),                    //
                                  field("endSeconds", &A::end_seconds).required(),                        //
                                  field("x", &A::x).required(),                                           //
                                  field("y", &A::y).required(),                                           //
                                  field("width", &A::width).required(),                                   //
                                  field("height", &A::height).required(),                                 //
                                  field("ephemeralPath", &A::ephemeral_path).omit_absent(),               //
                                  field("flipX", &A::flip_x).omit_absent(),                               //
                                  field("flipY", &A::flip_y).omit_absent(),                               //
                                  field("rotationDeg", &A::rotation_deg).omit_absent(),                   //
                                  field("opacity", &A::opacity).omit_absent(),                            //
                                  field("objectFit", &A::object_fit).omit_absent(),                       //
                                  field("cropTop", &A::crop_top).omit_absent(),                           //
                                  field("cropRight", &A::crop_right).omit_absent(),                       //
                                  field("cropBottom", &A::crop_bottom).omit_absent(),                     //
                                  field("cropLeft", &A::crop_left).omit_absent(),                         //
                                  field("borderWidth", &A::border_width).omit_absent(),                   //
                                  field("borderColor", &A::border_color).omit_absent(),                   //
                                  field("radiusTL", &A::radius_tl).omit_absent(),                         //
                                  field("radiusTR", &A::radius_tr).omit_absent(),                         //
                                  field("radiusBR", &A::radius_br).omit_absent(),                         //
                                  field("radiusBL", &A::radius_bl).omit_absent(),                         //
                                  field("shadowColor", &A::shadow_color).omit_absent(),                   //
                                  field("shadowBlur", &A::shadow_blur).omit_absent(),                     //
                                  field("shadowOffsetX", &A::shadow_offset_x).omit_absent(),              //
                                  field("shadowOffsetY", &A::shadow_offset_y).omit_absent(),              //
                                  field("shadowOpacity", &A::shadow_opacity).omit_absent(),               //
                                  field("maskEphemeralPath", &A::mask_ephemeral_path).omit_absent(),      //
                                  field("borderEphemeralPath", &A::border_ephemeral_path).omit_absent(),  //
                                  field("shapeBlur", &A::shape_blur).omit_absent(),                       //
                                  field("transition", &A::transition).omit_absent());
    }
};

// A span with its own volume. In a track's `ranges` the times count from the track's start; in the
// job's `audioRanges` they are on the output timeline and apply to the source's own sound.
struct EditorAudioRange {
    double start_seconds = 0;
    double end_seconds = 0;
    float volume = 0;  // the level during the span, clamped to 0..1 when used

    bool operator==(const EditorAudioRange&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using R = EditorAudioRange;
        return records::record<R>("EditorAudioRange", field("startSeconds", &R::start_seconds).required(),
                                  field("endSeconds", &R::end_seconds).required(),
                                  field("volume", &R::volume).required());
    }
};

// An added audio track, played from the file's beginning for endSeconds − startSeconds seconds.
struct EditorAudio {
    std::string file;  // in the audios folder; used only when ephemeral_path is absent
    double start_seconds = 0;
    double end_seconds = 0;
    float volume = 1.0f;
    std::vector<EditorAudioRange> ranges;
    std::optional<std::string> ephemeral_path;

    bool operator==(const EditorAudio&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using A = EditorAudio;
        return records::record<A>("EditorAudio", field("file", &A::file).required(),
                                  field("startSeconds", &A::start_seconds).required(),
                                  field("endSeconds", &A::end_seconds).required(),
                                  field("volume", &A::volume), field("ranges", &A::ranges).omit_empty(),
                                  field("ephemeralPath", &A::ephemeral_path).omit_absent());
    }
};

}  // namespace qv::editor
