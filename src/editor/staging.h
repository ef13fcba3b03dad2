#pragma once
// Files the interface holds only in memory are staged in "editor_temp" of the data root before an edit
// names them by absolute path; compiled editor sources live in ".editor_compiled" of the content folder.
// Both folders are emptied at start-up.
//
//     auto path = TRY(stage_editor_file(" Asset ", ".PNG", base64));   // …/editor_temp/asset-<uuid>.png
//     cleanup_editor_source(".editor_compiled/3f…9a.mp4");             // other paths: nothing happens
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "editor/job.h"
#include "library/item.h"

namespace qv::editor {

// "editor_temp" in the data root (not created).
Result<std::filesystem::path> editor_temp_dir();
// ".editor_compiled" in the content folder (not created).
Result<std::filesystem::path> editor_compiled_dir();

// Writes the decoded bytes to a new file "{scope}-{uuid}.{ext}" and answers its path. The scope is
// "asset" or "audio" (trimmed, any case); the extension loses its leading dots and must then be 1 to 10
// small letters or digits. Nothing is written when any check fails.
Result<std::string> stage_editor_file(std::string_view scope, std::string_view ext,
                                      std::string_view base64_data);

// Removes a compiled source named ".editor_compiled/…" (no ".." piece); anything else, and any failure,
// does nothing.
void cleanup_editor_source(std::string_view rel);

// True for a name that stage_editor_file gives: "asset-" or "audio-", a lower-case UUID, "." and an
// extension of 1 to 10 small letters or digits.
bool is_staging_name(std::string_view name);

// True when `path` names a regular file (not a link) directly in the staging folder.
bool is_staged_file(const std::filesystem::path& path);

// Every file path the job's records name for the render to read: the staged paths of its layers,
// tracks and regions, and its source (relative to the content folder).
std::vector<std::string> paths_named_by(const EditorJob& job);

// The canonical paths of the files that queued or processing edits name (relative ones below
// `content`), leaving out the item `except_id`: what a clean-up must not delete yet.
std::set<std::filesystem::path> files_named_by_waiting_edits(const std::vector<library::LibraryItem>& items,
                                                             const std::filesystem::path& content,
                                                             std::string_view except_id = {});

}  // namespace qv::editor
