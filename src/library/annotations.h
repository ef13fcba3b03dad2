#pragma once
// Small changes to single items from the interface: the chat channels an item listens to, the items an
// extract also covers, its automation choices, and the markers and clip logs that chat adds while a
// recording runs; plus the two operations the editor's chat attach needs.
//
// Every change follows one shape: lock, change the first item with the id, save, unlock, announce. An
// id that no item has is no error: nothing is saved and the list is still announced.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "editor/chat_box.h"
#include "library/item.h"
#include "library/library_state.h"
#include "shell/command.h"

namespace qv::library {

// The shape above; the save's text on failure (the change stays in memory, no event).
Result<void> change_item_in_place(LibraryState& library, std::string_view id,
                                  const std::function<void(LibraryItem&)>& change);

// What chat sends for a marker and for a clip; an object, or an array in this order.
struct AddMarkerArgs {
    std::string channel;
    std::string nick;
    std::string text;
    double at_seconds = 0;

    static constexpr auto json_record() {
        using records::field;
        using A = AddMarkerArgs;
        return records::record<A>("AddMarkerArgs", field("channel", &A::channel).required(),
                                  field("nick", &A::nick).required(), field("text", &A::text).required(),
                                  field("atSeconds", &A::at_seconds).required());
    }
};

struct AddClipLogArgs {
    std::string channel;
    std::string nick;
    std::string name;
    double seconds = 0;
    double start_seconds = 0;
    double end_seconds = 0;
    std::string clip_item_id;

    static constexpr auto json_record() {
        using records::field;
        using A = AddClipLogArgs;
        return records::record<A>("AddClipLogArgs", field("channel", &A::channel).required(),
                                  field("nick", &A::nick).required(), field("name", &A::name).required(),
                                  field("seconds", &A::seconds).required(),
                                  field("startSeconds", &A::start_seconds).required(),
                                  field("endSeconds", &A::end_seconds).required(),
                                  field("clipItemId", &A::clip_item_id).required());
    }
};

// A fresh marker (new id, now as createdAt); a negative position becomes 0.
RecordingMarker new_recording_marker(const AddMarkerArgs& args);
RecordingClipLog new_recording_clip_log(const AddClipLogArgs& args);

// The editor's rendered chat boxes replace those of the item's edit job, which is no longer pending;
// an item without an edit job is saved unchanged.
Result<void> set_item_chat_boxes(LibraryState& library, std::string_view id,
                                 std::vector<editor::ChatBoxRender> boxes);

// Rename, else copy and remove the source (a failed removal is ignored).
// "Erro ao mover frame do chat: {}" when the copy fails too.
Result<void> move_file_or_copy(const std::filesystem::path& source, const std::filesystem::path& destination);

// "set_recording_channels", "set_co_extract_targets", "set_item_automation", "add_recording_marker",
// "update_recording_marker", "remove_recording_marker", "add_recording_clip_log", "reveal_library_item".
std::vector<CommandDef> annotation_commands();

}  // namespace qv::library
