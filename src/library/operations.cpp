/*
 * Changes library items under the item lock, saves them and tells the page. The add and update
 * functions prepare an announcement before unlocking and pass it to announce_change afterwards;
 * with an announcer installed there is nothing to prepare and the worker is asked instead. Stamped
 * announcements meet in announce_stamped, whose mutex and last stamp keep an older list from
 * following a newer one. The remaining functions resolve item paths, choose job folder names and
 * stop or cancel jobs.
 */
#include "library/operations.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "library/item_paths.h"
#include "library/naming.h"
#include "library/neighbours.h"
#include "library/partial_files.h"
#include "process/kill.h"
#include "records/write.h"
#include "settings/paths.h"
#include "shell/events.h"

namespace qv::library {

namespace {

namespace fs = std::filesystem;

Result<void> set_status(LibraryState& library, std::string_view id, ItemStatus status) {
    {
        auto locked = library.lock_items();
        for (auto& item : locked.list()) {
            if (item.id != id) continue;
            item.status = status;
            // A failed save leaves the whole function here: the new status stays in memory and
            // announce_library below is not reached.
            TRY(locked.save());
            break;
        }
    }
    announce_library(library);
    return {};
}

}  // namespace

void insert_library_item(std::vector<LibraryItem>& items, LibraryItem item) {
    // Inserting at the front shifts or reallocates the vector, so references and iterators taken
    // from it earlier must not be used afterwards.
    items.insert(items.begin(), std::move(item));
}

// The announcement is made under the lock that made the change: made after it, a job picked up in between
// would already show as processing and the change itself would never be announced.
Result<void> add_library_item(LibraryState& library, LibraryItem item,
                              std::optional<std::string_view> unique_title_from) {
    std::optional<StampedAnnouncement> changed;
    {
        auto locked = library.lock_items();
        // Chosen before the insertion, so the new item is not yet in the list its title is
        // compared with.
        if (unique_title_from) item.title = unique_item_title(locked.list(), *unique_title_from);
        // Copied before item is moved away; a failed save needs the id to find the entry again.
        const std::string id = item.id;
        insert_library_item(locked.list(), std::move(item));
        if (auto saved = locked.save(); !saved) {
            // Changes made while the save was awaited may stand before it now.
            std::erase_if(locked.list(), [&](const LibraryItem& added) { return added.id == id; });
            return saved;
        }
        changed = announcement_under_lock(library, locked);
    }
    announce_change(library, std::move(changed));
    return {};
}

Result<bool> update_library_item(LibraryState& library, std::string_view id,
                                 const std::function<void(LibraryItem&)>& change) {
    std::optional<StampedAnnouncement> changed;
    {
        auto locked = library.lock_items();
        auto& items = locked.list();
        auto found =
            std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id == id; });
        if (found == items.end()) return false;
        // Runs with the item lock held and edits the stored item in place, so long work belongs
        // before the call.
        change(*found);
        TRY(locked.save());
        changed = announcement_under_lock(library, locked);
    }
    announce_change(library, std::move(changed));
    return true;
}

Result<std::size_t> update_library_items(LibraryState& library,
                                         const std::function<bool(LibraryItem&)>& change) {
    std::optional<StampedAnnouncement> changed;
    std::size_t count = 0;
    {
        auto locked = library.lock_items();
        // The loop goes on after a match, and only true answers count. If change edits an item but
        // answers false for the whole list, count stays 0 and the edit is left in memory without a
        // save.
        for (auto& item : locked.list())
            if (change(item)) ++count;
        if (count == 0) return count;
        TRY(locked.save());
        changed = announcement_under_lock(library, locked);
    }
    announce_change(library, std::move(changed));
    return count;
}

Result<void> mark_item_cancelled(LibraryState& library, std::string_view id) {
    return set_status(library, id, ItemStatus::Cancelled);
}

Result<void> mark_item_error(LibraryState& library, std::string_view id) {
    return set_status(library, id, ItemStatus::Error);
}

std::vector<LibraryItem> snapshot_library_items(const LibraryState& library) {
    return library.snapshot_items();
}

std::optional<LibraryItem> find_library_item(LibraryState& library, std::string_view id) {
    return library.find_item(id);
}

void emit_library_announcement(LibraryAnnouncement announcement) {
    // Only the text is moved out; media is still whole for the storage figures on the next line.
    emit_state_event("library://changed", std::move(announcement.text));
    emit_storage_stats(announcement.media);
}

void emit_library_changed(const std::vector<LibraryItem>& items) {
    // Carries no stamp, so it skips the age check in announce_stamped and the caller answers for
    // the order.
    emit_library_announcement(library_announcement(items));
}

void announce_stamped(LibraryState& library, StampedAnnouncement announcement) {
    std::lock_guard lock(library.announce_mutex);
    // The mutex stays held through the sending, so two threads cannot pass this check and then
    // emit in the wrong order. With last_announced at 7, stamp 6 is dropped, while another 7 still
    // goes out.
    if (announcement.stamp < library.last_announced) return;
    library.last_announced = announcement.stamp;
    emit_library_announcement(std::move(announcement.value));
}

void announce_library(LibraryState& library) {
    if (auto* worker = library.announcer()) {
        // Set before ask(), so the run it starts finds the flag and sends the list even if the
        // awaited save failed.
        library.announce_asked_outright = true;
        return worker->ask();
    }
    announce_stamped(library, library.stamped_announcement());
}

// A save's announcement goes out once the save is durable, and not at all when it failed, unless it was
// also asked for outright. A list unchanged since the last announcement is not announced again, and
// while a change's text is not handed over yet its save asks again once it is.
void announce_on_worker(LibraryState& library) {
    // The callback keeps a reference, so library must outlive its announcer.
    library.set_announcer([&library] {
        auto made = library.announcement_as_handed(library.announced_version);
        // Leaves before the flag is cleared, so an outright request is kept for the later run.
        if (made.in_flight) return;
        // Read and cleared in one step: a request arriving after it sets the flag anew for the
        // next run.
        const bool outright = library.announce_asked_outright.exchange(false);
        if (!made.value) return;
        // The wait stands first in the condition, so an outright request waits for the disk too;
        // it only survives a failed save.
        if (!library.wait_for_disk(made.value->ticket) && !outright) return;
        // Moved on only past the check above, so a list held back by a failed save is not taken
        // for announced.
        library.announced_version = made.value->version;
        announce_stamped(library, std::move(made.value->made));
    });
}

std::optional<StampedAnnouncement> announcement_under_lock(LibraryState& library,
                                                           LockedList<LibraryItem>& locked) {
    // None is a signal here, not a failure: announce_change answers it by calling
    // announce_library.
    if (library.announcer()) return std::nullopt;
    return locked.stamped(library_announcement);
}

void announce_change(LibraryState& library, std::optional<StampedAnnouncement> made) {
    if (made) return announce_stamped(library, std::move(*made));
    announce_library(library);
}

void emit_library_error(std::string_view item_id, std::string_view title, std::string_view reason) {
    Json payload = Json::object();
    payload["id"] = item_id;
    payload["title"] = title;
    payload["reason"] = reason;
    emit_event("library://error", std::move(payload));
}

void emit_library_progress(std::string_view item_id, std::optional<std::string> eta, float progress) {
    Json payload = Json::object();
    payload["id"] = std::string(item_id);
    payload["progress"] = records::f32_json(progress);
    // The key is present either way; an unknown eta is sent as null.
    payload["eta"] = eta ? Json(std::move(*eta)) : Json(nullptr);
    emit_event("library://progress", std::move(payload));
}

Result<fs::path> resolve_library_path(ManagedStates& states, std::string_view rel) {
    auto inside = confined_relative_path(rel);
    if (!inside) return error("Caminho fora da biblioteca: " + std::string(rel));
    auto content = settings::resolve_content_dir();
    const fs::path content_dir = content ? *content : fs::path();
    const auto job_folder = first_path_piece(rel);
    // Only the first item with this job folder is asked; its folder is all that is needed of it.
    LibraryItem owner;
    if (job_folder) owner.files_folder_id = states.get<LibraryState>().files_folder_of_job(*job_folder);
    if (owner.files_folder_id) {
        auto candidate =
            item_files_base_dir_in(states.get<FoldersState>().snapshot_folders(), owner, content_dir) /
            *inside;
        // With an error code, a lookup that fails does not throw; it counts as not found and the
        // content folder is used.
        std::error_code failure;
        if (fs::exists(candidate, failure)) return candidate;
    }
    // Not checked for existence, so a successful answer does not mean that the file is there.
    return content_dir / *inside;
}

Result<std::string> create_item_job_folder(LibraryState& library, const fs::path& content,
                                           const std::string& name, std::string_view failure_text) {
    // Gathered in one pass, so checking a candidate is a set lookup and not another walk over the
    // items. "Clip/Clip.mp4" adds "Clip"; an item without a file name adds nothing.
    std::set<std::string> used;
    library.read_items([&](const std::vector<LibraryItem>& items) {
        for (const auto& item : items)
            if (item.file_name)
                if (auto piece = first_path_piece(*item.file_name)) used.insert(std::move(*piece));
    });
    return create_job_folder(content, name, failure_text,
                             [&](const std::string& candidate) { return used.count(candidate) > 0; });
}

void kill_all_recordings(LibraryState& library) {
    // Declared first so it goes after the lock: a dropped sender's stop reactions may take that lock.
    std::map<std::string, JobHandle> dropped;
    std::lock_guard lock(library.job_handles_mutex);
    for (const auto& [id, handle] : library.job_handles)
        for (pid_t pid : handle.pids) process::kill_child_process(pid);
    // Clearing the map here instead would destroy the handles with the lock still held.
    dropped.swap(library.job_handles);
}

void cancel_interrupted_jobs(LibraryState& library) {
    // When this fails, only the file removal is skipped; statuses are still changed and saved.
    auto content = settings::resolve_content_dir();
    auto locked = library.lock_items();
    bool changed = false;
    for (auto& item : locked.list()) {
        // Queued items keep their status, and recordings are left out because their own tasks
        // finalise them.
        if (item.status == ItemStatus::Processing && item.type != ItemType::Recording) {
            item.status = ItemStatus::Cancelled;
            changed = true;
            // The process ends without waiting for the job's thread, which would clear these itself.
            const auto folder = item.file_name ? first_path_piece(*item.file_name) : std::nullopt;
            // Edits and uploads are cancelled too, but their folders are not touched.
            if (content && item.type == ItemType::Download && folder)
                if (auto path = confined_join(*content, *folder)) remove_partial_download_files(*path);
        }
    }
    if (changed) (void)locked.save_unannounced();
}

}  // namespace qv::library
