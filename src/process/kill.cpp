/*
 * Force-kills a child process, together with its group when it leads one.
 */
#include "process/kill.h"

#include <signal.h>
#include <unistd.h>

namespace qv::process {

void kill_child_process(pid_t pid) {
    // To kill(), 0 means the caller's own group and -1 every process it may signal.
    if (pid < 2) return;
    if (getpgid(pid) == pid)
        kill(-pid, SIGKILL);
    else
        kill(pid, SIGKILL);
}

}  // namespace qv::process
