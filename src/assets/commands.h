#pragma once
// The nine asset commands over AssetsState, the assets folder and "asset_groups.json".
#include <vector>

#include "shell/command.h"

namespace qv::assets {

std::vector<CommandDef> asset_commands();

}  // namespace qv::assets
