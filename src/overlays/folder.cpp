/*
 * Derives the overlays folder from the data root, with one function that only computes the path
 * and one that also creates it.
 */
#include "overlays/folder.h"

#include "settings/paths.h"
#include "uploads/uploaded_file.h"

namespace qv::overlays {

Result<std::filesystem::path> overlays_dir() {
    return TRY(settings::resolve_data_root()) / "overlays";
}

Result<std::filesystem::path> ensure_overlays_dir() {
    return uploads::ensure_upload_folder(overlays_dir(), "Erro ao criar diretório de overlays: ");
}

}  // namespace qv::overlays
