#pragma once
// Bringing the library back in line with the disk. No job survives the process, and the content folder
// may have changed while the program was not running:
//   - reconcile_library, at every start and after every change of the content folder: finished items
//     whose media is gone are dropped, interrupted downloads and edits go back in the queue,
//     interrupted imports become cancelled; at start, moves cut off by a crash are settled and live
//     clips cut off (downloads without an address) fail and lose their folder;
//   - adopt_orphan_job_folders, once at start: job folders that no item names become complete items;
//   - backfill_item_dimensions, once at start: complete items without a size get one.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "library/folders.h"
#include "library/item.h"
#include "library/library_state.h"
#include "shell/states.h"

namespace qv::library {

// Replaces the item list with a fresh load of "library.json"; nothing saved or announced.
void reload_library(LibraryState& library);

enum class ReconcileMoment {
    AtStart,             // nothing of this process runs yet: "moving" items are settled too
    AfterContentChange,  // a move may be running: "moving" items are left to it
};

// Answers the content folder's error (nothing changed) or the save's error (memory changed, no event).
// Otherwise announces the list and wakes the dispatcher, also when nothing changed.
Result<void> reconcile_library(ManagedStates& states, ReconcileMoment moment);

// Whether a reconciled item stays: anything not complete stays; a complete item stays when its file is
// found below its files base or the content folder, or when its folder's directory is offline.
bool item_file_still_exists(const std::vector<Folder>& folders, const std::filesystem::path& content_dir,
                            const LibraryItem& item);

using DurationProbe = std::function<std::optional<double>(const std::filesystem::path& media)>;

// Appends a complete item for every folder directly in `dir` that holds a video named after it
// ("Talk/Talk.mp4", "Talk (2)/Talk.mp4") or a recording playlist ("live/playlist.m3u8") and whose name
// is not in `known`. Hidden, non-UTF-8 and unreadable entries are skipped.
void scan_job_folders(const std::filesystem::path& dir, const std::optional<std::string>& folder_id,
                      const std::set<std::string>& known, std::vector<LibraryItem>& found,
                      const DurationProbe& probe_duration);

// The stem S of the folder's video "S.mp4": the folder name, or the name with its " (n)" suffixes taken
// off one at a time.
std::optional<std::string> find_job_video_stem(const std::filesystem::path& folder, std::string_view name);

// How long the sizes backfill_item_dimensions probes gather before they are saved and announced together.
inline constexpr std::chrono::seconds kBackfillSaveWindow{2};

// The start-up tasks' bodies (blocking; run them on a task of their own).
void adopt_orphan_job_folders(ManagedStates& states);
void backfill_item_dimensions(ManagedStates& states);

}  // namespace qv::library
