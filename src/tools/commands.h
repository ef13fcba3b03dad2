#pragma once
// The interface's commands of the media tools: dependency status, the tools folder, the encoder choice.
#include <vector>

#include "shell/command.h"

namespace qv::tools {

std::vector<CommandDef> tools_commands();

}  // namespace qv::tools
