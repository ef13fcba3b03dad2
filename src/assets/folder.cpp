#include "assets/folder.h"

#include <system_error>

#include "settings/paths.h"

namespace qv::assets {

Result<std::filesystem::path> assets_dir() {
    return TRY(settings::resolve_data_root()) / "assets";
}

Result<std::filesystem::path> ensure_assets_dir() {
    std::filesystem::path folder = TRY(assets_dir());
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) return error("Erro ao criar diretório de assets: " + failure.message());
    return folder;
}

}  // namespace qv::assets
