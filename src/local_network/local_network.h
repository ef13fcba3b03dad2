#pragma once
// Local-network access exists only on macOS; here its two commands give fixed answers that say so.
#include <vector>

#include "shell/command.h"

namespace qv::local_network {

inline constexpr const char* kNotApplicable = "not_applicable";
inline constexpr const char* kOnlyOnMacos = "Só existe no macOS";

// local_network_status (answers "not_applicable" at once, whatever "waitSecs" says) and
// open_local_network_settings (always "Só existe no macOS").
std::vector<CommandDef> local_network_commands();

}  // namespace qv::local_network
