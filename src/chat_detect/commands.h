#pragma once
// The detected-moment commands: the per-channel switch, the moments of an item or the unseen ones of
// several items, their counts for badges, and seen marks.
#include <vector>

#include "shell/command.h"

namespace qv::chat_detect {

std::vector<CommandDef> chat_detect_commands();

}  // namespace qv::chat_detect
