#pragma once
// The chat-trigger commands: each channel's triggers and the default template, the trigger moments
// of an item or the unseen ones of several items, their counts for badges, and seen marks.
#include <vector>

#include "shell/command.h"

namespace qv::chat_triggers {

std::vector<CommandDef> chat_triggers_commands();

}  // namespace qv::chat_triggers
