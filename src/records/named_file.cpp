/*
 * Reads a whole file into memory through one descriptor, refusing by kind and size before the
 * first byte is read. The checks use fstat on the open descriptor, so they describe the very file
 * that is read. Refusals after the open go through the fail helper, which closes the descriptor.
 */
#include "records/named_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::records {

Result<std::string> read_named_file(const std::filesystem::path& path, std::uint64_t max_bytes, Links links) {
    // O_NONBLOCK keeps the open of a pipe without a writer from waiting for one; the S_ISREG test
    // then refuses the pipe.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        if (errno == ELOOP && links == Links::Refuse) return error("o caminho é um link simbólico");
        return error(std::strerror(errno));
    }
    auto fail = [fd](std::string cause) -> UserError {
        ::close(fd);
        return error(std::move(cause));
    };
    // The shift gives whole MiB, rounded down: a limit of 5242880 bytes is shown as 5.
    const std::string too_large =
        "o arquivo passa de " + std::to_string(max_bytes >> 20) + " MiB, o máximo aceito";
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return fail(std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode)) return fail("não é um arquivo comum");
    if (std::uint64_t(info.st_size) > max_bytes) return fail(too_large);
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        // The file may grow while it is read.
        if (text.size() + std::size_t(n) > max_bytes) return fail(too_large);
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace qv::records
