#pragma once
#include <sys/types.h>

namespace qv::process {

// SIGKILL to the child's process group when the child leads one, else to the child alone.
// Process ids below 2 are ignored; failures are ignored. Only for pids that cannot have been reaped
// meanwhile: ones published through a PidPublisher (spawn.h) and read under its lock.
void kill_child_process(pid_t pid);

}  // namespace qv::process
