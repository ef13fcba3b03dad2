#include "assets/folder.h"

#include "settings/paths.h"

namespace qv::assets {

Result<std::filesystem::path> assets_dir() {
    return TRY(settings::resolve_data_root()) / "assets";
}

}  // namespace qv::assets
