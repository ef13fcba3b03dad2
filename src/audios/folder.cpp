#include "audios/folder.h"

#include "settings/paths.h"

namespace qv::audios {

Result<std::filesystem::path> audios_dir() {
    return TRY(settings::resolve_data_root()) / "audios";
}

}  // namespace qv::audios
