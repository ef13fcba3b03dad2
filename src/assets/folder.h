#pragma once
// The folder of saved assets: an edit's asset names its file here unless it carries a staged path.
#include <filesystem>

#include "base/result.h"

namespace qv::assets {

// "assets" in the data root; only the path, nothing is created. The data root's error otherwise.
Result<std::filesystem::path> assets_dir();

// The folder, created with its parents; "Erro ao criar diretório de assets: {}" when that fails.
Result<std::filesystem::path> ensure_assets_dir();

}  // namespace qv::assets
