#include "records/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace qv::records {

namespace {

UserError system_error(int code) {
    return error(std::strerror(code));
}

// Writes everything, repeating after interruptions; a write that accepts nothing is an error.
int write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Writes, flushes and closes; the close happens whatever the outcome. Answers the first error.
int fill_and_close(int fd, std::string_view bytes) {
    int failure = write_all(fd, bytes);
    if (failure == 0 && ::fdatasync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    return failure;
}

// Makes the rename durable. A failure here changes nothing visible, so it is not reported.
void flush_folder_of(const std::filesystem::path& path) {
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::filesystem::path temporary_path_of(const std::filesystem::path& path) {
    auto temporary = path;
    temporary += ".tmp";
    return temporary;
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    const auto temporary = temporary_path_of(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return system_error(errno);
    // A temporary file left by a failed write is harmless: the next write truncates it.
    if (int failure = fill_and_close(fd, bytes)) return system_error(failure);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int failure = errno;
        ::unlink(temporary.c_str());
        return system_error(failure);
    }
    flush_folder_of(path);
    return {};
}

Result<void> write_private_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    const auto temporary = temporary_path_of(path);
    // A leftover could be a file someone else made readable; the new one must be ours alone.
    ::unlink(temporary.c_str());
    int failure = 0;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        failure = errno;
    } else {
        failure = fill_and_close(fd, bytes);
        if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    }
    if (failure != 0) {
        // Never a directory that happens to stand where the temporary file would go.
        if (fd >= 0) ::unlink(temporary.c_str());
        return system_error(failure);
    }
    flush_folder_of(path);
    return {};
}

Result<void> replace_file_atomic(const std::filesystem::path& path, std::string bytes) {
    std::random_device random;
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = path;
        temporary += ".part-" + std::to_string(random()) + std::to_string(random());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return system_error(errno);
    }
    if (fd < 0) return system_error(EEXIST);
    int failure = fill_and_close(fd, bytes);
    if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return system_error(failure);
    }
    flush_folder_of(path);
    return {};
}

}  // namespace qv::records
