/*
 * Starts a program by fork and exec. The pid says only that the fork worked: a failed exec appears
 * as exit code 127 when the caller reaps the child.
 */
#include "process/spawn_group.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace qv::process {

std::optional<pid_t> spawn_in_own_group(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    // Set on both sides of the fork, so the group exists whichever process runs first.
    setpgid(pid, pid);
    return pid;
}

}  // namespace qv::process
