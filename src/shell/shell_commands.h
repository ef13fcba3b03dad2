#pragma once
// Commands answered by the shell itself.
#include <vector>

#include "shell/command.h"

namespace qv {

std::vector<CommandDef> shell_commands();

}  // namespace qv
