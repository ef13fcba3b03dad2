#pragma once
#include <sys/types.h>

namespace qv::process {

// SIGKILL to the child's process group when the child leads one, else to the child alone.
// Process ids below 2 are ignored. The caller guarantees the child has not been reaped yet.
void kill_child_process(pid_t pid);

}  // namespace qv::process
