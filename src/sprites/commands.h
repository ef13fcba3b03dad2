#pragma once
// "get_item_sprites" (what is on disk now, queuing a build when one is needed) and
// "release_item_sprites" (withdraws a waiting item), over SpritesState.
#include <vector>

#include "shell/command.h"

namespace qv::sprites {

std::vector<CommandDef> sprites_commands();

}  // namespace qv::sprites
