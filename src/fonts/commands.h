#pragma once
// The five font commands over FontsState and the fonts folder.
#include <vector>

#include "shell/command.h"

namespace qv::fonts {

std::vector<CommandDef> font_commands();

}  // namespace qv::fonts
