#pragma once
// The five keyframe preset commands over KeyframePresetsState: list, save, update, rename, delete.
#include <vector>

#include "shell/command.h"

namespace qv::keyframe_presets {

std::vector<CommandDef> keyframe_preset_commands();

}  // namespace qv::keyframe_presets
