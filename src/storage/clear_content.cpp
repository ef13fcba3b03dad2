/*
 * Empties the media library and removes its files from disk, matching entries by names taken from
 * the library itself. clear_all_content works in a fixed order: it derives the names from a
 * snapshot of the items, stops the jobs, saves the empty list, and only then deletes. The storage
 * figures are sent last because they count what is left on disk. Failed deletions are dropped,
 * while a failed save or an unresolved content folder ends the run with an error.
 */
#include "storage/clear_content.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "library/folders.h"
#include "library/item_paths.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "library/operations.h"
#include "process/kill.h"
#include "region_videos/folder.h"
#include "settings/paths.h"
#include "storage/storage_stats.h"

namespace qv::storage {

namespace {

namespace fs = std::filesystem;

// Stops are requested before the kills, so code that sees its child die already finds the stop
// set. The lock is held from the first signal to the clearing, so nothing that takes the same
// mutex can add an entry in between and have it dropped unsignalled.
void stop_children(std::mutex& mutex, std::map<std::string, std::vector<pid_t>>& children,
                   std::map<std::string, std::stop_source>& stops) {
    std::lock_guard lock(mutex);
    for (auto& [id, stop] : stops) stop.request_stop();
    for (const auto& [id, pids] : children)
        for (pid_t pid : pids) process::kill_child_process(pid);
    stops.clear();
    children.clear();
}

// Every deletion error is ignored: the walk goes on with the next entry.
void delete_known_entries(const fs::path& content, const std::set<std::string>& names) {
    std::error_code failed;
    fs::directory_iterator entries(content, failed);
    if (failed) return;
    // Matches are gathered before the first removal, since the standard leaves open whether an
    // open directory iterator notices entries deleted meanwhile.
    std::vector<fs::path> doomed;
    for (const auto& entry : entries)
        if (names.count(entry.path().filename().string()) != 0) doomed.push_back(entry.path());
    for (const auto& path : doomed) {
        std::error_code ignored;
        // remove_all takes a link itself away, never what it points to.
        fs::remove_all(path, ignored);
    }
}

void delete_region_videos() {
    auto videos = region_videos::region_videos_dir();
    if (!videos) return;
    std::error_code failed;
    fs::directory_iterator entries(*videos, failed);
    if (failed) return;
    std::vector<fs::path> files;
    for (const auto& entry : entries) {
        std::error_code odd;
        // A link to a regular file passes this test too, and fs::remove then takes the link, not
        // its target.
        if (entry.is_regular_file(odd)) files.push_back(entry.path());
    }
    for (const auto& file : files) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

}  // namespace

std::set<std::string> content_deletion_set(const std::vector<library::LibraryItem>& items) {
    std::set<std::string> names{"library.json", "folders.json", "folders", ".editor_compiled", ".DS_Store"};
    for (const auto& item : items) {
        if (item.files_folder_id) continue;
        for (const auto& rel : {item.file_name, item.thumbnail_file})
            if (rel)
                if (auto piece = library::first_path_piece(*rel)) names.insert(*piece);
    }
    return names;
}

void stop_all_jobs(LibraryState& library) {
    {
        std::lock_guard lock(library.running_mutex);
        // std::exchange empties each slot as it is read, so a second call cannot signal the same
        // pid again after the system has reused it.
        if (auto cancel = std::exchange(library.running.cancel, std::nullopt)) cancel->request_stop();
        if (auto pid = std::exchange(library.running.child_pid, std::nullopt))
            process::kill_child_process(*pid);
        library.running.item_id.reset();
    }
    library::kill_all_recordings(library);
    stop_children(library.import_children_mutex, library.import_children, library.import_stops);
}

Result<void> clear_all_content(ManagedStates& states) {
    auto& library = states.get<LibraryState>();
    auto& folders = states.get<FoldersState>();
    auto names = content_deletion_set(library.snapshot_items());
    stop_all_jobs(library);

    {
        auto locked = library.lock_items();
        locked.list().clear();
        if (auto saved = locked.save(); !saved) {
            locked.unlock();
            // An empty list in memory would be saved over the untouched file by the next change.
            library.reload_items();
            library::announce_library(library);
            return saved;
        }
    }
    // Stamped like every announcement, so none made before the clear can follow it.
    library::announce_library(library);

    // From here on the empty list is already saved, so an error return does not bring the items
    // back.
    fs::path content = TRY(settings::resolve_content_dir());
    delete_known_entries(content, names);
    TRY(settings::ensure_content_dir());

    // Must follow the deletion: "folders.json" is among the deleted names, and an earlier reload
    // could bring the old folders back.
    folders.reload_folders();
    library::emit_folders_changed(folders.snapshot_folders());
    library::clear_extract_memory();
    delete_region_videos();
    emit_storage_stats(folders, {});
    return {};
}

}  // namespace qv::storage
