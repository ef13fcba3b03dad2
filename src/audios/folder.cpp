/*
 * Locates the audios folder under the data root and, when asked, has the shared upload helper
 * create it.
 */
#include "audios/folder.h"

#include "settings/paths.h"
#include "uploads/uploaded_file.h"

namespace qv::audios {

Result<std::filesystem::path> audios_dir() {
    return TRY(settings::resolve_data_root()) / "audios";
}

Result<std::filesystem::path> ensure_audios_dir() {
    return uploads::ensure_upload_folder(audios_dir(), "Erro ao criar diretório de áudios: ");
}

}  // namespace qv::audios
