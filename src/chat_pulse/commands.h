#pragma once
// get_chat_pulse: an item's chat pulse brought up to date, in the form of "chat-pulse.json".
#include <vector>

#include "shell/command.h"

namespace qv::chat_pulse {

std::vector<CommandDef> chat_pulse_commands();

}  // namespace qv::chat_pulse
