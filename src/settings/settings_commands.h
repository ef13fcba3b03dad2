#pragma once
// The interface's settings commands: Esc-key flags, the automations marker, the activity limits,
// the performance settings, the core count and the interface preferences. Every getter reads
// "config.json" afresh; every setter changes one part through update_app_config and announces it.
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "shell/command.h"

namespace qv::settings {

std::vector<CommandDef> settings_commands();

// The settings half of set_activity_settings: stores 1 for 0 events, at most 100000, and the age as
// given. The activity log then prunes with the limits just saved.
Result<void> store_activity_limits(std::uint64_t max_events, std::uint64_t max_age_days);

}  // namespace qv::settings
