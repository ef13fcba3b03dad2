/*
 * Binds the saved assets and their groups to two JSON files in the data root.
 */
#include "assets/saved_asset.h"

#include "settings/paths.h"

namespace qv::assets {

AssetsState::AssetsState()
    : RecordStore("assets.json", "assets", "assets://changed", settings::in_data_root()),
      groups("asset_groups.json", "grupos", settings::in_data_root()) {}

}  // namespace qv::assets
