#pragma once
// The folder of saved overlays: a scene's overlay names its file here.
#include <filesystem>

#include "base/result.h"

namespace qv::overlays {

// "overlays" in the data root; only the path, nothing is created. The data root's error otherwise.
Result<std::filesystem::path> overlays_dir();

// The folder, created with its parents; "Erro ao criar diretório de overlays: {}" when that fails.
Result<std::filesystem::path> ensure_overlays_dir();

}  // namespace qv::overlays
