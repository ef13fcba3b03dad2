#pragma once
// The setup hook's housekeeping steps: each one drops its own failures, so start-up always goes on.
#include <chrono>
#include <filesystem>
#include <set>
#include <vector>

#include "library/item.h"
#include "shell/states.h"

namespace qv {

// Files that must be readable by their owner alone, in the order they are repaired.
std::vector<std::filesystem::path> secret_store_paths();

// Sets 0600 on each file whose group or other bits are set. Links are left alone: a link in place of a
// secret store could otherwise make us change the mode of whatever it points at.
void repair_secret_permissions(const std::vector<std::filesystem::path>& files);

// A content folder override written in the Windows verbatim form loses its "\\?\" prefix; an override
// that no longer names a folder is dropped. Answers whether the content folder in force changed, so
// that its stores must be read again.
bool check_content_override();

// The regular files directly in `folder` (links followed).
std::vector<std::filesystem::path> folder_files(const std::filesystem::path& folder);
// Deletes those of `files` not in `keep` (compared as weakly_canonical paths).
void remove_files_except(const std::vector<std::filesystem::path>& files,
                         const std::set<std::filesystem::path>& keep);
// Deletes the regular files directly in `folder` (links followed) except those in `keep`; subfolders stay.
void empty_folder_files(const std::filesystem::path& folder,
                        const std::set<std::filesystem::path>& keep = {});

// The staged and compiled files that queued or processing edits still name, as empty_folder_files
// compares them, so a restart does not strip a waiting edit of its layers or its source.
std::set<std::filesystem::path> files_of_waiting_edits(const std::vector<library::LibraryItem>& items,
                                                       const std::filesystem::path& content);

// Region videos that no store text and no "library.json" names, modified at least a day ago, go.
void remove_unreferenced_region_videos(std::chrono::system_clock::time_point now);

}  // namespace qv
