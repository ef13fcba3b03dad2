#include "assets/saved_asset.h"

#include "settings/paths.h"

namespace qv::assets {

Result<std::string> read_plain_file_name(const Json& value) {
    std::string name = TRY(records::read_json<std::string>(value));
    if (!uploads::is_plain_file_name(name)) return records::invalid_value(value, "a plain file name");
    return name;
}

Json write_file_name(const std::string& name) {
    return Json(name);
}

AssetsState::AssetsState()
    : RecordStore("assets.json", "assets", "assets://changed", settings::in_data_root()),
      groups("asset_groups.json", "grupos", settings::in_data_root()) {}

}  // namespace qv::assets
