#pragma once
// Which file an upload's content-relative name stands for. Only files inside the content folder can be
// sent: absolute names, ".." and links that lead outside are refused before anything is read.
#include <filesystem>
#include <string>

#include "base/result.h"
#include "shell/command.h"

namespace qv::zernio {

// "Arquivo fora da biblioteca: {filename}" for a name that would leave the content folder.
Result<std::filesystem::path> resolve_upload_path(CommandContext& context, const std::string& filename);

// The lexical check alone: relative, not empty, no "." or ".." component, no NUL.
bool is_confined_relative_name(const std::string& filename);

}  // namespace qv::zernio
