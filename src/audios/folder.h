#pragma once
// The folder of saved audios: an edit's audio track names its file here unless it carries a staged path.
#include <filesystem>

#include "base/result.h"

namespace qv::audios {

// "audios" in the data root; only the path, nothing is created. The data root's error otherwise.
Result<std::filesystem::path> audios_dir();

// The folder, created with its parents; "Erro ao criar diretório de áudios: {}" when that fails.
Result<std::filesystem::path> ensure_audios_dir();

}  // namespace qv::audios
