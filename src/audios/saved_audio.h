#pragma once
// A saved audio: its file in the audios folder and the record in "audios.json" with its measured length
// and the volume choices the interface made. The core stores the choices and never applies them.
#include <optional>
#include <string>
#include <vector>

#include "automations/record_store.h"
#include "editor/asset.h"
#include "records/records.h"
#include "uploads/uploaded_file.h"

namespace qv::audios {

// The same three keys as the editor's volume spans, read and written by the editor's own record.
using SavedAudioRange = editor::EditorAudioRange;

struct SavedAudio {
    std::string id;
    std::string name;
    std::string file;  // "<id>.<ext>" in the audios folder; never changes
    std::string created_at;
    std::optional<double> duration_seconds;  // written as null when ffprobe gave none
    std::optional<float> volume;
    std::optional<std::vector<SavedAudioRange>> ranges;  // an empty list stays an empty list
    std::optional<std::string> accent_color;

    bool operator==(const SavedAudio&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using A = SavedAudio;
        return records::record<A>("SavedAudio",                        //
                                  field("id", &A::id).required(),      //
                                  field("name", &A::name).required(),  //
                                  field("file", &A::file)
                                      .required()
                                      .via(uploads::read_plain_file_name, uploads::write_file_name),  //
                                  field("createdAt", &A::created_at).required(),                      //
                                  field("durationSeconds", &A::duration_seconds),                     //
                                  field("volume", &A::volume).omit_absent(),                          //
                                  field("ranges", &A::ranges).omit_absent(),                          //
                                  field("accentColor", &A::accent_color).omit_absent());
    }
};

// The managed state of the saved audios, newest first, stored in "audios.json" of the data root and
// announced as "audios://changed" with the whole list.
class AudiosState : public automations::RecordStore<SavedAudio> {
  public:
    AudiosState();
};

}  // namespace qv::audios
