#pragma once
// "start_upload": brings a video file from anywhere on the disk into the library. The item appears at
// once (type upload, processing) and the import runs as a task of its own beside the job dispatcher
// (upload/runner.h); any number may run at the same time.
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/command.h"
#include "shell/states.h"
#include "upload/runner.h"

namespace qv::upload {

struct StartUploadArgs {
    std::string source_path{};
    std::string title{};  // may be empty: the file's stem is taken
    std::optional<std::string> cut_start{};
    std::optional<std::string> cut_end{};  // a position in the source, not a length
    std::optional<std::string> automation_id{};
};

inline constexpr const char* kSourceNotFound = "Arquivo não encontrado";
inline constexpr const char* kSourceNotAFile =
    "Não dá para importar isto: escolha um arquivo de vídeo (pastas, dispositivos e FIFOs não servem).";

// Everything "start_upload" does before the task starts: checks the source, creates the job folder and
// the item, opens the activity event and registers the import's stop signal. The first failure is
// the answer; nothing is undone.
Result<UploadJob> prepare_upload(ManagedStates& states, const StartUploadArgs& args);

// prepare_upload, then run_upload_job on a thread of its own; answers the new item's id.
Result<std::string> start_upload(ManagedStates& states, const StartUploadArgs& args);

std::vector<CommandDef> upload_commands();

}  // namespace qv::upload
