#pragma once
// The five overlay commands over OverlaysState and the overlays folder.
#include <vector>

#include "shell/command.h"

namespace qv::overlays {

std::vector<CommandDef> overlay_commands();

}  // namespace qv::overlays
