#pragma once
// A saved overlay: an image or GIF in the overlays folder that the interface lays over whole scenes,
// and its record in "overlays.json". A scene copies the record's file and kind into its own overlay.
#include <string>

#include "automations/record_store.h"
#include "editor/job.h"
#include "records/records.h"
#include "uploads/uploaded_file.h"

namespace qv::overlays {

struct SavedOverlay {
    std::string id;
    std::string name;
    std::string file;  // "<id>.<ext>" in the overlays folder; never changes
    editor::OverlayKind kind{};
    std::string created_at;

    bool operator==(const SavedOverlay&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using O = SavedOverlay;
        return records::record<O>("SavedOverlay",                      //
                                  field("id", &O::id).required(),      //
                                  field("name", &O::name).required(),  //
                                  field("file", &O::file)
                                      .required()
                                      .via(uploads::read_plain_file_name, uploads::write_file_name),  //
                                  field("kind", &O::kind).required(),                                 //
                                  field("createdAt", &O::created_at).required());
    }
};

// The managed state of the saved overlays, newest first, stored in "overlays.json" of the data root and
// announced as "overlays://changed" with the whole list.
class OverlaysState : public automations::RecordStore<SavedOverlay> {
  public:
    OverlaysState();
};

}  // namespace qv::overlays
