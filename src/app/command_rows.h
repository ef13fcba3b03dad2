#pragma once
#include <vector>

#include "shell/command.h"

namespace qv {

// Every module's command rows, assembled in one place.
std::vector<CommandDef> all_command_rows();

}  // namespace qv
