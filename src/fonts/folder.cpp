/*
 * Resolves the data root afresh on each call and builds the fonts folder's path from it, creating
 * the folder only through ensure_fonts_dir.
 */
#include "fonts/folder.h"

#include "settings/paths.h"
#include "uploads/uploaded_file.h"

namespace qv::fonts {

Result<std::filesystem::path> fonts_dir() {
    return TRY(settings::resolve_data_root()) / "fonts";
}

Result<std::filesystem::path> ensure_fonts_dir() {
    return uploads::ensure_upload_folder(fonts_dir(), "Erro ao criar diretório de fontes: ");
}

}  // namespace qv::fonts
