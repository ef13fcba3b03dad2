#pragma once
// A user font: its file in the fonts folder and the record in "fonts.json". The interface registers each
// file under the font's synthetic family, "usr-" and its id, so two fonts never share a family.
#include <string>

#include "automations/record_store.h"
#include "records/records.h"
#include "uploads/uploaded_file.h"

namespace qv::fonts {

struct SavedFont {
    std::string id;
    std::string name;
    std::string file;  // "<id>.<ext>" in the fonts folder, ext one of ttf, otf, woff2, woff
    std::string synthetic_family;
    std::string created_at;

    bool operator==(const SavedFont&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using F = SavedFont;
        return records::record<F>("SavedFont",                         //
                                  field("id", &F::id).required(),      //
                                  field("name", &F::name).required(),  //
                                  field("file", &F::file)
                                      .required()
                                      .via(uploads::read_plain_file_name, uploads::write_file_name),  //
                                  field("syntheticFamily", &F::synthetic_family).required(),          //
                                  field("createdAt", &F::created_at).required());
    }
};

// The managed state of the user fonts, newest first, stored in "fonts.json" of the data root and
// announced as "fonts://changed" with the whole list.
class FontsState : public automations::RecordStore<SavedFont> {
  public:
    FontsState();
};

}  // namespace qv::fonts
