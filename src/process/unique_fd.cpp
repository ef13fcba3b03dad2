/*
 * Closes a held descriptor before taking another; a pipe that cannot be made leaves both of its
 * ends untouched.
 */
#include "process/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

namespace qv::process {

void UniqueFd::reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

bool make_pipe(Pipe& out) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    out.read.reset(fds[0]);
    out.write.reset(fds[1]);
    return true;
}

}  // namespace qv::process
