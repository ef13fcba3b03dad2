#pragma once
// get_caption_prefs, set_caption_prefs and the caption preset commands, over CaptionStore.
#include <vector>

#include "shell/command.h"

namespace qv {

std::vector<CommandDef> caption_prefs_commands();

}  // namespace qv
