#pragma once
// The twelve region preset commands over RegionPresetsState: list, then save, update, rename and
// delete of grades and transitions, and save, rename and delete of zoom moves.
#include <vector>

#include "shell/command.h"

namespace qv::region_presets {

std::vector<CommandDef> region_preset_commands();

}  // namespace qv::region_presets
