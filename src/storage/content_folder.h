#pragma once
// Where the media library lives: showing it, moving it (only the setting changes and the library is
// read from the new place; no file is copied) and opening it in the file manager.
#include <filesystem>
#include <functional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "shell/command.h"

namespace qv::storage {

// The checks a folder offered for media passes before anything is written into it: the refused
// places, creating it, and the write test; the first failure's text is the answer.
using PrepareFolder = std::function<Result<void>(const std::string& path)>;

// "Há jobs em andamento. …" while the dispatcher runs a job, a recording or an import runs, or an
// item is queued or processing. Each lock is taken on its own.
Result<void> refuse_while_jobs_run(ManagedStates& states);

// Answers the new content folder's text: canonical, as valid UTF-8. Choosing the default folder again
// clears the override. The library and its folder list are reloaded from the new place and announced.
Result<Json> set_content_path(ManagedStates& states, const std::string& path, const PrepareFolder& prepare);

// Creates a missing content folder, then opens it with the system's file manager.
Result<void> open_content_dir();

}  // namespace qv::storage
