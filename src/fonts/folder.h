#pragma once
// The folder of the user's fonts; the interface loads each file from here under its synthetic family.
#include <filesystem>

#include "base/result.h"

namespace qv::fonts {

// "fonts" in the data root; only the path, nothing is created. The data root's error otherwise.
Result<std::filesystem::path> fonts_dir();

// The folder, created with its parents; "Erro ao criar diretório de fontes: {}" when that fails.
Result<std::filesystem::path> ensure_fonts_dir();

}  // namespace qv::fonts
