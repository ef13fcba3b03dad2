#pragma once
// The seven audio commands over AudiosState and the audios folder.
#include <vector>

#include "shell/command.h"

namespace qv::audios {

std::vector<CommandDef> audio_commands();

}  // namespace qv::audios
