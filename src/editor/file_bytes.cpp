/*
 * Writes a whole buffer with POSIX calls, so callers get the plain errno.
 */
#include "editor/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qv::editor {

int write_file_bytes(const std::filesystem::path& path, std::string_view bytes, bool exclusive) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return errno;
    int failure = 0;
    // write may take only part of the buffer, so the loop resumes after what was taken.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report a late write error, but an earlier failure takes precedence.
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    return failure;
}

}  // namespace qv::editor
