#pragma once
// The activity log's commands: get_activity_log, clear_activity_log, record_automation_activity and
// set_activity_settings (get_activity_settings belongs to the settings commands).
#include <vector>

#include "shell/command.h"

namespace qv::activity {

std::vector<CommandDef> activity_commands();

}  // namespace qv::activity
