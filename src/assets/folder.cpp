/*
 * Derives the assets folder from the data root on each call, either as a bare path or created.
 */
#include "assets/folder.h"

#include "settings/paths.h"
#include "uploads/uploaded_file.h"

namespace qv::assets {

Result<std::filesystem::path> assets_dir() {
    return TRY(settings::resolve_data_root()) / "assets";
}

Result<std::filesystem::path> ensure_assets_dir() {
    return uploads::ensure_upload_folder(assets_dir(), "Erro ao criar diretório de assets: ");
}

}  // namespace qv::assets
