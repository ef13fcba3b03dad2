#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::process {

// Starts `argv` (an absolute program path first; no search path, no shell) as the leader of a new
// process group, with standard input, output and error on /dev/null. Nothing when it cannot start.
std::optional<pid_t> spawn_in_own_group(const std::vector<std::string>& argv);

}  // namespace qv::process
