#pragma once
// get_live_monitor and the four commands that add, edit, switch and remove followed channels; every
// change is written to "live_monitor.json" and then announced as "live-monitor://changed".
#include <vector>

#include "shell/command.h"

namespace qv::live_monitor {

std::vector<CommandDef> live_monitor_commands();

}  // namespace qv::live_monitor
