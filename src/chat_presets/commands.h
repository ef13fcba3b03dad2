#pragma once
// The chat preset and design commands over the data root's stores, and the two chat-image fetches.
#include <vector>

#include "shell/command.h"

namespace qv::chat_presets {

std::vector<CommandDef> chat_presets_commands();

}  // namespace qv::chat_presets
