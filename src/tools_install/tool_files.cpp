/*
 * Puts a new executable under an installed tool's name even while the former one is running.
 * replace_tool_file moves the old file to a numbered backup, renames the new one into place or
 * copies it if that fails, brings the backup back if the copy fails too, and finally sets the
 * mode. remove_old_binaries later deletes backups by their name alone, so the names that
 * free_backup_name makes and is_old_binary_name accepts must stay in step.
 */
#include "tools_install/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/utf8.h"

namespace qv::tools_install {

namespace fs = std::filesystem;

namespace {

// A negative number means there is nothing to close. Keep it a local and do not copy it, as both
// copies would close the same descriptor.
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

std::string system_text(int code) {
    return std::strerror(code);
}

std::string label_of(const fs::path& target) {
    const std::string name = target.filename().string();
    return name.empty() ? "arquivo" : utf8_lossy(name);
}

// The file system hides an unusable name as "no metadata"; the backup search treats both alike.
bool exists_following_links(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Does not follow links, so a dangling link still counts as a taken name. exists_following_links
// reports the same link as absent.
bool entry_exists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// For "ffmpeg" tries "ffmpeg.old0", then "ffmpeg.old1", up to "ffmpeg.old999". Nothing comes back
// when the name has no stem or all 1000 are taken; the caller then replaces the target without a
// backup.
std::optional<fs::path> free_backup_name(const fs::path& target) {
    const std::string stem = target.stem().string();
    if (stem.empty()) return std::nullopt;
    // The executable-file suffix is empty on this platform.
    for (int n = 0; n <= 999; ++n) {
        fs::path candidate = target.parent_path() / (stem + ".old" + std::to_string(n));
        if (!entry_exists(candidate)) return candidate;
    }
    return std::nullopt;
}

// Copies through a temporary name beside the target, so the target is never half written.
Result<void> copy_onto(const fs::path& source, const fs::path& target) {
    FdCloser in{::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (in.fd < 0) return error(system_text(errno));
    // In the target's own folder, so the final rename stays within one file system: "ffmpeg" is
    // written as ".ffmpeg.partial".
    const fs::path partial = target.parent_path() / ("." + target.filename().string() + ".partial");
    ::unlink(partial.c_str());
    // O_EXCL makes the open fail unless this call creates the file, which is why a leftover is
    // unlinked first.
    FdCloser out{::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700)};
    if (out.fd < 0) return error(system_text(errno));
    auto fail = [&](int code) -> Result<void> {
        ::unlink(partial.c_str());
        return error(system_text(code));
    };
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) break;
        // One write may take only part of the chunk: if 40000 of 65536 bytes are accepted, the
        // next round writes the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return fail(errno);
            done += w;
        }
    }
    // The data is flushed before the rename, so that the final name does not come to stand for
    // content that has not reached the disk.
    if (::fsync(out.fd) != 0) return fail(errno);
    const int fd = out.fd;
    // Takes the descriptor away from the destructor, so it is closed once and the error of that
    // close can be reported.
    out.fd = -1;
    if (::close(fd) != 0) return fail(errno);
    if (::rename(partial.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
}

}  // namespace

Result<void> make_executable(const fs::path& file) {
    auto failed = [](int code) { return error("Erro ao tornar executável: " + system_text(code)); };
    // O_NONBLOCK keeps the open from hanging on a named pipe. Working on the descriptor makes the
    // type check and the mode change apply to the same file.
    FdCloser fd{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    bool path_only = false;
    if (fd.fd < 0 && errno == EACCES) {
        // No read permission: a path descriptor still names the file itself.
        fd.fd = ::open(file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        path_only = true;
    }
    // O_NOFOLLOW reports a symbolic link as ELOOP, which gets the same text as other entries that
    // are not regular files.
    if (fd.fd < 0 && errno == ELOOP) return error("Erro ao tornar executável: não é um arquivo comum");
    if (fd.fd < 0) return failed(errno);
    struct stat info {};
    if (::fstat(fd.fd, &info) != 0) return failed(errno);
    if (!S_ISREG(info.st_mode)) return error("Erro ao tornar executável: não é um arquivo comum");
    if (!path_only) {
        if (::fchmod(fd.fd, 0755) != 0) return failed(errno);
        return {};
    }
    // fchmod does not accept an O_PATH descriptor, so the mode is changed through its entry in
    // /proc.
    const std::string through = "/proc/self/fd/" + std::to_string(fd.fd);
    if (::chmod(through.c_str(), 0755) != 0) return failed(errno);
    return {};
}

Result<void> replace_tool_file(const fs::path& new_file, const fs::path& target) {
    const std::string label = label_of(target);
    struct stat info {};
    if (::lstat(new_file.c_str(), &info) != 0)
        return error("Erro ao instalar " + label + ": " + system_text(errno));
    if (!S_ISREG(info.st_mode))
        return error("Erro ao instalar " + label + ": o arquivo novo não é um arquivo comum");

    // Stays empty when nothing is installed yet or no backup name is free. A process running the
    // old file is not disturbed by the rename, since it holds the file and not the name.
    std::optional<fs::path> backup;
    if (exists_following_links(target)) backup = free_backup_name(target);
    if (backup && ::rename(target.c_str(), backup->c_str()) != 0)
        return error(
            "Não foi possível substituir o " + label + ": " + system_text(errno) +
            ". Feche o Quorvanto por completo, inclusive as gravações em andamento, e tente de novo.");

    // A rename fails between file systems, for example. The copy leaves the source where it is,
    // for the caller's cleanup.
    if (::rename(new_file.c_str(), target.c_str()) != 0) {
        auto copied = copy_onto(new_file, target);
        if (!copied) {
            // Its own result is dropped, so the caller sees the copy's error, the cause of the
            // failure.
            if (backup) (void)::rename(backup->c_str(), target.c_str());
            return error("Erro ao instalar " + label + ": " + copied.error_text());
        }
    }
    return make_executable(target);
}

// Accepts "ffmpeg.old12", but neither "ffmpeg.old" nor "ffmpeg.old1.bak": only digits, and at
// least one, may follow the first ".old".
bool is_old_binary_name(std::string_view name) {
    const auto at = name.find(".old");
    if (at == std::string_view::npos) return false;
    const std::string_view rest = name.substr(at + 4);
    if (rest.empty()) return false;
    for (char c : rest)
        if (c < '0' || c > '9') return false;
    return true;
}

void remove_old_binaries(const fs::path& folder) {
    std::error_code failed;
    fs::directory_iterator listing(folder, failed);
    if (failed) return;
    for (; listing != fs::directory_iterator(); listing.increment(failed)) {
        if (failed) return;
        const fs::path& entry = listing->path();
        // Covers the backups of all tools in the folder, not just the one installed last. On Linux
        // a program still running from its backup keeps the file until it exits, and a folder with
        // such a name stays because unlink refuses it.
        if (is_old_binary_name(entry.filename().string())) (void)::unlink(entry.c_str());
    }
}

}  // namespace qv::tools_install
