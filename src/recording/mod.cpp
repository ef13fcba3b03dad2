/*
 * Turns a request into a folder, a library item and a stop handle, then leaves the recording
 * itself to a detached task. The item id ties these together: the handle is stored under it, and a
 * later stop looks it up there. Order matters in the start path, because the item's file name
 * contains the folder and the task's children register their pids in the handle. Items still
 * marked as processing that have no stop sender left are finished directly, with an empty outcome
 * that carries no error.
 */
#include "recording/mod.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "activity/activity_log.h"
#include "base/utf8.h"
#include "library/item.h"
#include "library/library_state.h"
#include "library/naming.h"
#include "library/operations.h"
#include "recording/runner.h"
#include "runtime/task.h"
#include "settings/disk_space.h"
#include "settings/paths.h"
#include "ytdlp/address.h"

namespace qv::recording {

namespace fs = std::filesystem;

namespace {

std::string folder_error(const std::string& cause) {
    return "Erro ao criar pasta da gravação: " + cause;
}

// The item folder is created exclusively, so two recordings started at once never share one; "live"
// inside it receives the playlist and segments.
Result<std::string> create_recording_folder(LibraryState& items, const fs::path& content,
                                            const std::string& title) {
    auto folder = library::create_item_job_folder(items, content, library::sanitize_file_name(title),
                                                  "Erro ao criar pasta da gravação");
    if (!folder) return folder;
    // A "live" folder that already exists is accepted. Any other failure ends the start with the
    // system's error text.
    if (::mkdir((content / *folder / kLiveFolder).c_str(), 0777) != 0 && errno != EEXIST)
        return error(folder_error(std::strerror(errno)));
    return folder;
}

// Builds the item without its title, which add_library_item receives separately. The file name is
// relative to the content folder: folder "Canal" gives "Canal/live/" plus the playlist name, and
// folder_of relies on that shape to get "Canal" back. The Processing status is what a stop without
// a sender and the start-up pass look for.
library::LibraryItem recording_item(const RecordingRequest& request, std::string id, std::string url,
                                    const std::string& folder) {
    library::LibraryItem item;
    item.id = std::move(id);
    item.file_name = folder + "/" + kLiveFolder + "/" + kPlaylistName;
    item.type = library::ItemType::Recording;
    item.status = library::ItemStatus::Processing;
    item.date = library::now_rfc3339();
    item.source_url = std::move(url);
    // A list missing from the request is stored as an empty one.
    item.clip_channels = request.clip_channels.value_or(std::vector<std::string>{});
    item.mark_channels = request.mark_channels.value_or(std::vector<std::string>{});
    item.chat_channels = request.chat_channels.value_or(std::vector<std::string>{});
    item.max_height = request.max_height;
    // The automation part exists when at least one of the two ids was given; the other one may
    // stay unset.
    if (request.extract_automation_id || request.end_automation_id) {
        item.automation.emplace();
        item.automation->extract = request.extract_automation_id;
        item.automation->end = request.end_automation_id;
    }
    return item;
}

std::stop_token register_stop_handle(LibraryState& library, const std::string& id) {
    auto channel = library::make_stop_channel();
    std::optional<library::JobHandle> replaced;  // dropped after the lock: that stops its task
    // Declared after `replaced` on purpose: locals are destroyed in reverse order, so the mutex is
    // released before the old handle goes.
    std::lock_guard lock(library.job_handles_mutex);
    auto found = library.job_handles.find(id);
    if (found != library.job_handles.end()) {
        replaced = std::move(found->second);
        library.job_handles.erase(found);
    }
    // An old entry had to be erased first, because emplace leaves an existing key untouched. The
    // pid list starts empty and is filled by the runner as its children start.
    library.job_handles.emplace(id, library::JobHandle{.stop = std::move(channel.sender), .pids = {}});
    return channel.receiver;
}

// The part of a recording's fileName before its first "/".
std::string folder_of(const std::string& file_name) {
    // Without a "/" find gives npos, and substr then returns the whole name.
    return file_name.substr(0, file_name.find('/'));
}

}  // namespace

Result<std::string> begin_recording(ManagedStates& states, const RecordingRequest& request) {
    // Trimming comes first, so an address made only of spaces is refused as empty.
    std::string url = trim_white_space(request.url);
    if (url.empty()) return error("URL vazia");
    // yt-dlp takes the address behind "--": nothing but a full web address may go there.
    if (!ytdlp::is_ytdlp_address(url)) return error(std::string(ytdlp::kInvalidAddressText));
    std::string title = trim_white_space(request.title);
    if (title.empty()) title = kDefaultRecordingTitle;

    // Disk space and the content folder are checked before anything is created, so a failure here
    // leaves nothing to undo.
    TRY(settings::check_job_disk_space());
    const fs::path content = TRY(settings::ensure_content_dir());
    const std::string folder = TRY(create_recording_folder(states.get<LibraryState>(), content, title));

    auto& library = states.get<LibraryState>();
    const std::string id = library::new_item_id();
    // The id and url are passed as copies because both are needed again below, for the handle and
    // the task.
    library::LibraryItem item = recording_item(request, id, url, folder);
    // The title is picked under the lock that inserts the item, so starts at once never share one.
    if (auto added = library::add_library_item(library, std::move(item), title); !added) {
        // The item is gone from the list again; its folder goes too, so nothing is left half made.
        std::error_code ignored;
        fs::remove_all(content / folder, ignored);
        return added.error();
    }

    // The activity log is optional. The title is read back from the library because the stored one
    // may differ from the one requested; the requested title is the fallback if the item can't be
    // found.
    if (states.has<ActivityState>()) {
        auto stored = library::find_library_item(library, id);
        activity::begin_activity(states.get<ActivityState>(), activity::ActivityKind::Recording, id,
                                 stored ? stored->title : title, std::nullopt);
    }

    // Must come before the task starts: the runner adds a child's pid only if it finds this entry,
    // and a stop by id needs the sender stored in it.
    std::stop_token stop = register_stop_handle(library, id);
    RecordingTask task{.item_id = id,
                       .url = std::move(url),
                       .folder = folder,
                       .max_height = request.max_height,
                       .stop = std::move(stop)};
    // The detached thread keeps a reference to `states`, which must therefore outlive it. The
    // token LongTask passes in is ignored; a stop reaches the recording through `task.stop`. The
    // lambda is mutable so that the task can be moved out of it.
    runtime::LongTask([&states, task = std::move(task)](std::stop_token) mutable {
        run_recording_task(states, std::move(task));
    }).detach();
    return id;
}

Result<void> stop_recording_by_id(ManagedStates& states, const std::string& item_id) {
    auto& library = states.get<LibraryState>();
    std::optional<library::StopSender> sender;
    {
        std::lock_guard lock(library.job_handles_mutex);
        auto found = library.job_handles.find(item_id);
        // The sender is taken out under the lock, so two calls can't both send it. The entry stays
        // in the map with its pids.
        if (found != library.job_handles.end()) sender = std::exchange(found->second.stop, std::nullopt);
    }
    if (sender) {
        // Sent after the lock is released, since the children's pid publishers are given the same
        // mutex.
        sender->send();
        return {};
    }
    auto item = library::find_library_item(library, item_id);
    // Without a sender, only a recording still marked as processing can be finished here. The file
    // name is required because the folder is derived from it.
    if (item && item->type == library::ItemType::Recording &&
        item->status == library::ItemStatus::Processing && item->file_name) {
        finalize_recording(states, item_id, folder_of(*item->file_name), RecordingOutcome{});
        return {};
    }
    return error("Gravação " + item_id + " não está ativa");
}

void finalize_interrupted_recordings(ManagedStates& states) {
    // Ids and folder names are copied out first, so finalize_recording runs after the read of the
    // list has ended and holds no reference into it.
    std::vector<std::pair<std::string, std::string>> interrupted;
    states.get<LibraryState>().read_items([&](const std::vector<library::LibraryItem>& items) {
        for (const auto& item : items)
            if (item.type == library::ItemType::Recording && item.status == library::ItemStatus::Processing &&
                item.file_name)
                interrupted.emplace_back(item.id, folder_of(*item.file_name));
    });
    for (const auto& [id, folder] : interrupted) finalize_recording(states, id, folder, RecordingOutcome{});
}

namespace {

struct StopRecordingArgs {
    std::string id;
};

}  // namespace

// The quoted names are what callers send, so a field can be renamed freely while changing a string
// breaks them.
std::vector<CommandDef> recording_commands() {
    return {
        command<RecordingRequest>(
            "start_recording", CommandKind::Async,
            [](CommandContext& context, const RecordingRequest& request) {
                return begin_recording(context.states, request);
            },
            arg("url", &RecordingRequest::url), arg("title", &RecordingRequest::title),
            arg("clipChannels", &RecordingRequest::clip_channels),
            arg("markChannels", &RecordingRequest::mark_channels),
            arg("chatChannels", &RecordingRequest::chat_channels),
            arg("maxHeight", &RecordingRequest::max_height),
            arg("extractAutomationId", &RecordingRequest::extract_automation_id),
            arg("endAutomationId", &RecordingRequest::end_automation_id)),
        command<StopRecordingArgs>(
            "stop_recording", CommandKind::Async,
            [](CommandContext& context, const StopRecordingArgs& args) {
                return stop_recording_by_id(context.states, args.id);
            },
            arg("id", &StopRecordingArgs::id)),
    };
}

}  // namespace qv::recording
