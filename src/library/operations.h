#pragma once
// The shared operations that every job, command and start-up task uses on the library. Every change
// follows one order: lock, change, save, event text, unlock, announce; so changes reach "library.json"
// in the order they were made, and events are texts made under the lock, sent after it is gone.
//
//     TRY(add_library_item(library, std::move(item)));            // first in the list, saved, announced
//     TRY(update_library_item(library, id, [&](LibraryItem& item) { item.status = ItemStatus::Processing;
//     })); emit_library_progress(id, "00:42", 37.5f);                  // "library://progress" auto file =
//     TRY(resolve_library_path(states, "Clip/Clip.mp4"));
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "library/folders.h"
#include "library/item.h"
#include "library/library_state.h"
#include "shell/states.h"

namespace qv::library {

// Puts `item` at index 0 and moves the others up.
void insert_library_item(std::vector<LibraryItem>& items, LibraryItem item);

// Inserts the item first, saves "library.json" and announces the list. When the save fails the item
// is taken out again (memory never holds an item that the file lacks), nothing is announced, and the
// save's text is the answer ("Erro ao salvar library: …"). With `unique_title_from`, the item's title is
// chosen from it by unique_item_title under the same lock, so two items added at once never share one.
Result<void> add_library_item(LibraryState& library, LibraryItem item,
                              std::optional<std::string_view> unique_title_from = std::nullopt);

// Applies `change` to the first item with `id` and saves; announces after a successful save. False
// when no item has the id (nothing saved or announced). A failed save keeps the change in memory and
// answers the save's text without an event.
Result<bool> update_library_item(LibraryState& library, std::string_view id,
                                 const std::function<void(LibraryItem&)>& change);

// One save and one announcement for many changes: `change` runs on every item and answers whether it changed
// it. Nothing is saved or announced when no item changed. A failed save keeps the changes in memory.
Result<std::size_t> update_library_items(LibraryState& library,
                                         const std::function<bool(LibraryItem&)>& change);

// Sets the first matching item's status to cancelled (error) and saves; announces also when no item
// had the id. Only the status changes.
Result<void> mark_item_cancelled(LibraryState& library, std::string_view id);
Result<void> mark_item_error(LibraryState& library, std::string_view id);

std::vector<LibraryItem> snapshot_library_items(const LibraryState& library);
// A copy of the first item with `id`, taken under the lock; none when no item has it.
std::optional<LibraryItem> find_library_item(LibraryState& library, std::string_view id);

// "library://changed" with the list (compact), then the storage figures; failures are dropped.
void emit_library_changed(const std::vector<LibraryItem>& items);
void emit_library_announcement(LibraryAnnouncement announcement);
// The same for an announcement stamped under the library's lock: they go out one at a time, and one
// older than the last announced is dropped (a newer list already went out), so the page never ends on a
// stale list when two changes announce at once.
using StampedAnnouncement = Stamped<LibraryAnnouncement>;
void announce_stamped(LibraryState& library, StampedAnnouncement announcement);
// The list as it is now, announced; with the library's announcer, only asked for.
void announce_library(LibraryState& library);
// Announcements made and sent by the library's own worker from now on: a change returns once saved, and a
// burst of changes gives one event with the last state. Called once at start-up, before any task runs.
void announce_on_worker(LibraryState& library);
// For a change: its announcement made under its lock, or none when the worker makes it; then sent (or
// asked for) once the lock is gone.
std::optional<StampedAnnouncement> announcement_under_lock(LibraryState& library,
                                                           LockedList<LibraryItem>& locked);
void announce_change(LibraryState& library, std::optional<StampedAnnouncement> made);

// "library://progress" {"id","progress","eta"}; a progress that is not finite is written as null.
void emit_library_progress(std::string_view item_id, std::optional<std::string> eta, float progress);

// "library://error" {"id","title","reason"}: a job ended in failure.
void emit_library_error(std::string_view item_id, std::string_view title, std::string_view reason);

// The absolute path of a library-relative path. An item whose job folder is the first piece of `rel`
// and whose files live in a folder's own directory answers that directory's file when it exists;
// everything else resolves below the content folder. Refused when `rel` is empty, absolute or
// climbs out with "..": "Caminho fora da biblioteca: {rel}".
Result<std::filesystem::path> resolve_library_path(ManagedStates& states, std::string_view rel);

// A new job folder in `content` (create_job_folder) whose name is no item's job folder either: a folder's
// own directory may hold one of that name, and paths are told apart by it.
Result<std::string> create_item_job_folder(LibraryState& library, const std::filesystem::path& content,
                                           const std::string& name, std::string_view failure_text);

// Kills every child process of the running recordings and empties `job_handles`; the dropped stop
// senders stop the recording tasks, which then finalise their items.
void kill_all_recordings(LibraryState& library);

// The main window's close: every processing item that is not a recording becomes cancelled, and
// "library.json" is saved when one changed (its error dropped). No event: the window is going.
void cancel_interrupted_jobs(LibraryState& library);

}  // namespace qv::library
