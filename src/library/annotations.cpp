/*
 * Changes one library item per command: a handler packs its edit into a lambda, and
 * change_item_in_place runs it on the item with the given id through update_library_item. Markers
 * and clip logs are built before that call, so the record answered to the interface is the one
 * that was stored, with the same id and time. Apart from the reveal command, the handlers all take
 * this one path. The file move and the chat box update at the end serve other code and are not
 * registered as commands.
 */
#include "library/annotations.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "library/naming.h"
#include "library/operations.h"
#include "library/reveal.h"
#include "records/write.h"

namespace qv::library {

namespace fs = std::filesystem;

namespace {

struct IdArgs {
    std::string id;
};

struct RecordingChannelsArgs {
    std::string id;
    std::string kind;
    std::vector<std::string> channels;
};

struct CoExtractArgs {
    std::string id;
    std::vector<std::string> ids;
};

// An absent value and a given one differ here: set_item_automation decides from the presence of
// extract and end whether the item keeps any automation at all.
struct ItemAutomationArgs {
    std::string id;
    std::optional<std::string> extract;
    std::optional<std::string> end;
    std::optional<Json> overrides;
    std::optional<std::string> batch;
};

// The record's own fields stay nested under "args", apart from the id, which names the item that
// receives the marker.
struct AddMarkerCall {
    std::string id;
    AddMarkerArgs args;
};

struct AddClipLogCall {
    std::string id;
    AddClipLogArgs args;
};

struct MarkerIdArgs {
    std::string id;
    std::string marker_id;
};

struct UpdateMarkerArgs {
    std::string id;
    std::string marker_id;
    std::string text;
};

LibraryState& library_of(CommandContext& context) {
    return context.state<LibraryState>();
}

// The given list replaces the old one as a whole, so an empty list clears the channels of that
// kind.
Result<void> set_recording_channels(CommandContext& context, const RecordingChannelsArgs& args) {
    return change_item_in_place(library_of(context), args.id, [&](LibraryItem& item) {
        // Any other kind (also "Clip") changes nothing; the item is still saved.
        if (args.kind == "clip") item.clip_channels = args.channels;
        if (args.kind == "mark") item.mark_channels = args.channels;
        if (args.kind == "chat") item.chat_channels = args.channels;
    });
}

Result<void> set_co_extract_targets(CommandContext& context, const CoExtractArgs& args) {
    return change_item_in_place(library_of(context), args.id,
                                [&](LibraryItem& item) { item.co_extract_ids = args.ids; });
}

Result<void> set_item_automation(CommandContext& context, const ItemAutomationArgs& args) {
    std::optional<ItemAutomation> automation;
    // Either extract or end is enough to build the record. With neither, automation stays empty
    // and the item's old choices are cleared, even if overrides or batch were sent.
    if (args.extract || args.end)
        automation = ItemAutomation{args.extract, args.end, args.overrides, args.batch};
    return change_item_in_place(library_of(context), args.id,
                                [&](LibraryItem& item) { item.automation = automation; });
}

Result<Json> add_recording_marker(CommandContext& context, const AddMarkerCall& call) {
    RecordingMarker marker = new_recording_marker(call.args);
    // A failure returns from here, so the interface is answered with a marker only after the
    // change went through.
    TRY(change_item_in_place(library_of(context), call.id,
                             [&](LibraryItem& item) { item.markers.push_back(marker); }));
    return records::write_json(marker);
}

Result<Json> add_recording_clip_log(CommandContext& context, const AddClipLogCall& call) {
    RecordingClipLog log = new_recording_clip_log(call.args);
    TRY(change_item_in_place(library_of(context), call.id,
                             [&](LibraryItem& item) { item.clip_logs.push_back(log); }));
    return records::write_json(log);
}

Result<void> remove_recording_marker(CommandContext& context, const MarkerIdArgs& args) {
    return change_item_in_place(library_of(context), args.id, [&](LibraryItem& item) {
        // Erases every marker with this id. An unknown marker id erases none, and the item still
        // goes through the save, because change_item_in_place does not learn whether the lambda
        // changed anything.
        std::erase_if(item.markers,
                      [&](const RecordingMarker& marker) { return marker.id == args.marker_id; });
    });
}

Result<void> update_recording_marker(CommandContext& context, const UpdateMarkerArgs& args) {
    return change_item_in_place(library_of(context), args.id, [&](LibraryItem& item) {
        auto found = std::find_if(item.markers.begin(), item.markers.end(),
                                  [&](const RecordingMarker& marker) { return marker.id == args.marker_id; });
        // A marker removed in the meantime is passed over without an error; only the text can
        // change, while position, author and creation time stay.
        if (found != item.markers.end()) found->text = args.text;
    });
}

Result<void> reveal_library_item_command(CommandContext& context, const IdArgs& args) {
    return reveal_library_item(context.states, args.id);
}

}  // namespace

Result<void> change_item_in_place(LibraryState& library, std::string_view id,
                                  const std::function<void(LibraryItem&)>& change) {
    const bool found = TRY(update_library_item(library, id, change));
    // A miss is announced from here, so an interface still showing an item that is gone gets the
    // current list.
    if (!found) announce_library(library);
    return {};
}

RecordingMarker new_recording_marker(const AddMarkerArgs& args) {
    // NaN already fails the comparison, but positive infinity would pass it, hence isfinite. So
    // 12.25 stays 12.25, while -3.5 and infinity both become 0.
    const double at = std::isfinite(args.at_seconds) && args.at_seconds >= 0 ? args.at_seconds : 0.0;
    // Filled by position: the order must follow the fields of RecordingMarker, where several
    // neighbours are strings and a swap would still compile.
    return {new_item_id(), args.channel, args.nick, args.text, at, now_rfc3339()};
}

RecordingClipLog new_recording_clip_log(const AddClipLogArgs& args) {
    // Also by position, with three neighbouring doubles. Unlike a marker's position, these times
    // are stored as they came, without a clamp.
    return {new_item_id(),      args.channel,     args.nick,         args.name,    args.seconds,
            args.start_seconds, args.end_seconds, args.clip_item_id, now_rfc3339()};
}

Result<void> set_item_chat_boxes(LibraryState& library, std::string_view id,
                                 std::vector<editor::ChatBoxRender> boxes) {
    return change_item_in_place(library, id, [&](LibraryItem& item) {
        if (!item.editor_job) return;
        // The boxes are captured by reference and moved out, so this lambda can deliver them only
        // once. It relies on change_item_in_place applying the change to a single item.
        item.editor_job->chat_boxes = std::move(boxes);
        // Cleared in the same change as the boxes, so the saved item does not show new boxes that
        // still count as pending.
        item.editor_job->chat_pending = false;
    });
}

Result<void> move_file_or_copy(const fs::path& source, const fs::path& destination) {
    std::error_code failure;
    // A rename cannot cross file systems, which is the usual reason to reach the copy below. The
    // copy overwrites an existing destination, as a rename does on Linux.
    fs::rename(source, destination, failure);
    if (!failure) return {};
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, failure);
    if (failure) return error("Erro ao mover frame do chat: " + failure.message());
    // The destination is already complete here, so a source that cannot be removed costs only disk
    // space and does not turn the move into an error.
    fs::remove(source, failure);
    return {};
}

// The strings given to arg are the names the interface sends, so "markerId" must stay as it is
// even if the field marker_id is renamed.
std::vector<CommandDef> annotation_commands() {
    using K = CommandKind;
    // Each saves the whole "library.json" or reads every item: on the worker pool, in call order.
    return {
        command<IdArgs>("reveal_library_item", K::Sync, reveal_library_item_command, arg("id", &IdArgs::id))
            .on_pool(),
        command<RecordingChannelsArgs>(
            "set_recording_channels", K::Sync, set_recording_channels, arg("id", &RecordingChannelsArgs::id),
            arg("kind", &RecordingChannelsArgs::kind), arg("channels", &RecordingChannelsArgs::channels))
            .on_pool(),
        command<CoExtractArgs>("set_co_extract_targets", K::Sync, set_co_extract_targets,
                               arg("id", &CoExtractArgs::id), arg("ids", &CoExtractArgs::ids))
            .on_pool(),
        command<ItemAutomationArgs>(
            "set_item_automation", K::Sync, set_item_automation, arg("id", &ItemAutomationArgs::id),
            arg("extract", &ItemAutomationArgs::extract), arg("end", &ItemAutomationArgs::end),
            arg("overrides", &ItemAutomationArgs::overrides), arg("batch", &ItemAutomationArgs::batch))
            .on_pool(),
        command<AddMarkerCall>("add_recording_marker", K::Sync, add_recording_marker,
                               arg("id", &AddMarkerCall::id), arg("args", &AddMarkerCall::args))
            .on_pool(),
        command<AddClipLogCall>("add_recording_clip_log", K::Sync, add_recording_clip_log,
                                arg("id", &AddClipLogCall::id), arg("args", &AddClipLogCall::args))
            .on_pool(),
        command<MarkerIdArgs>("remove_recording_marker", K::Sync, remove_recording_marker,
                              arg("id", &MarkerIdArgs::id), arg("markerId", &MarkerIdArgs::marker_id))
            .on_pool(),
        command<UpdateMarkerArgs>(
            "update_recording_marker", K::Sync, update_recording_marker, arg("id", &UpdateMarkerArgs::id),
            arg("markerId", &UpdateMarkerArgs::marker_id), arg("text", &UpdateMarkerArgs::text))
            .on_pool(),
    };
}

}  // namespace qv::library
