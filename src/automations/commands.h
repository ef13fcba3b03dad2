#pragma once
// The commands of the automation stores: profiles, runs, batches and remembered extract answers.
#include <vector>

#include "shell/command.h"

namespace qv::automations {

std::vector<CommandDef> automations_commands();

}  // namespace qv::automations
