#pragma once
// The command rows of the publishing key and the publishing client.
#include <vector>

#include "shell/command.h"

namespace qv::zernio {

std::vector<CommandDef> zernio_commands();

}  // namespace qv::zernio
