#include "overlays/folder.h"

#include "settings/paths.h"

namespace qv::overlays {

Result<std::filesystem::path> overlays_dir() {
    return TRY(settings::resolve_data_root()) / "overlays";
}

}  // namespace qv::overlays
