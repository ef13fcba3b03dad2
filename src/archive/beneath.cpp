/*
 * Creates files, links and folders below one destination folder, resolving each parent path from a
 * descriptor of that folder instead of from a full path name. The creating methods share one
 * course: open the parent, making missing folders, clear the name, then create the entry by its
 * last component. File content goes through OutputFile, which is written and then closed by
 * finish(). Folder modes and times are only noted along the way, and apply_directory_modes has to
 * be called after the last entry has been created.
 */
#include "archive/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace qv::archive {

namespace {

// Shared by the whole process, so the missing system call is tried once rather than for each path.
// Relaxed order is enough: a thread that reads the old value just gets ENOSYS itself.
std::atomic<bool> g_openat2_missing{false};

// EXDEV is what openat2 reports under RESOLVE_BENEATH when a path would leave the root, and the
// fallback walk translates ELOOP to it, so both share one message.
UserError path_error(const std::string& path, int code) {
    if (code == EXDEV) return error(path + ": o caminho sai da pasta de destino");
    return error(path + ": " + std::strerror(code));
}

void close_quietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// Closes a descriptor when it goes out of scope.
struct FdGuard {
    // -1 means nothing is held. To hand the descriptor on, copy it out and set this to -1; copying
    // the guard itself would close the descriptor twice.
    int fd = -1;
    ~FdGuard() { close_quietly(fd); }
};

timespec to_timespec(std::int64_t seconds) {
    timespec when{};
    when.tv_sec = time_t(seconds);
    return when;
}

}  // namespace

// {"a", "b"} becomes "a/b"; an empty path becomes an empty string.
std::string joined(const RelativePath& path) {
    std::string out;
    for (const auto& part : path) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

// Does nothing after finish(), which leaves -1 behind. A file dropped earlier keeps what was
// written and the narrow mode it was created with.
OutputFile::~OutputFile() {
    close_quietly(m_fd);
}

Result<void> OutputFile::write(const void* data, std::size_t size) {
    auto bytes = static_cast<const char*>(data);
    // A single write may take only part of the data: if 4 of 10 bytes go out, the next round
    // starts at byte 4 with 6 left. After an error the bytes already written stay in the file.
    while (size > 0) {
        ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error(std::strerror(errno));
        bytes += n;
        size -= std::size_t(n);
    }
    return {};
}

Result<void> OutputFile::finish(mode_t mode, std::optional<std::int64_t> mtime) {
    // The mask drops the set-user-ID, set-group-ID and sticky bits, so 04755 is applied as 0755.
    if (::fchmod(m_fd, mode & 0777) != 0) return error(std::strerror(errno));
    // Comes after the last write, which would otherwise move the time to now. A failure to set it
    // is ignored.
    if (mtime) {
        const timespec times[2] = {to_timespec(*mtime), to_timespec(*mtime)};
        (void)::futimens(m_fd, times);
    }
    // Cleared before the close, so the destructor cannot close the same number again even when
    // close reports an error.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return error(std::strerror(errno));
    return {};
}

Result<DestinationTree> DestinationTree::open(const std::string& folder) {
    // O_PATH gives a mere starting point for later lookups, without asking for read permission on
    // the folder. The folder must already exist.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return error(folder + ": " + std::strerror(errno));
    return DestinationTree(fd);
}

DestinationTree::~DestinationTree() {
    close_quietly(m_root);
}

// The caller owns the returned descriptor. This opens existing entries only: no creation mode is
// passed, so O_CREAT has no place in `flags`.
Result<int> DestinationTree::open_beneath(const std::string& path, int flags) const {
    if (!g_openat2_missing.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = std::uint64_t(flags | O_CLOEXEC);
        // Links that stay below the root are followed here; those that would lead out of it are
        // refused by the kernel.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, m_root, path.c_str(), &how, sizeof how);
        if (fd >= 0) return int(fd);
        // Only a kernel without the call falls through to the walk; other errors are final
        // answers.
        if (errno != ENOSYS) return path_error(path, errno);
        g_openat2_missing.store(true, std::memory_order_relaxed);
    }
    // Without openat2 no link is followed at all on the way down: stricter, and just as safe.
    FdGuard current{::fcntl(m_root, F_DUPFD_CLOEXEC, 0)};
    // A duplicate of the root, because the walk closes each folder it leaves and m_root has to
    // stay open.
    if (current.fd < 0) return path_error(path, errno);
    std::size_t start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string part = path.substr(start, last ? std::string::npos : slash - start);
        // For "a/b/c" the folders a and b are opened as mere path descriptors, and `flags` apply
        // to c alone.
        const int next = ::openat(current.fd, part.c_str(),
                                  (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return path_error(path, errno == ELOOP ? EXDEV : errno);
        close_quietly(current.fd);
        current.fd = next;
        if (last) break;
        start = slash + 1;
    }
    // Taken out of the guard, which would otherwise close the descriptor being returned.
    const int fd = current.fd;
    current.fd = -1;
    return fd;
}

// The folder made of the first `count` components, created where missing when `create` is set.
Result<int> DestinationTree::open_folder(const RelativePath& path, std::size_t count, bool create) {
    // With a count of 0 this duplicate of the root is itself the answer.
    FdGuard current{::fcntl(m_root, F_DUPFD_CLOEXEC, 0)};
    if (current.fd < 0) return path_error(joined(path), errno);
    RelativePath prefix;
    for (std::size_t i = 0; i < count; ++i) {
        prefix.push_back(path[i]);
        const std::string text = joined(prefix);
        // Each prefix is resolved from the root again, not from `current`, so that a link leading
        // to another folder of the tree is measured against the root.
        auto next = open_beneath(text, O_PATH | O_DIRECTORY);
        if (!next && create) {
            // EEXIST is no failure yet: the name may have appeared meanwhile or be an unusable
            // link or file, and the second open decides. Mode 0700 lets the owner fill the folder
            // until the deferred modes are applied.
            if (::mkdirat(current.fd, path[i].c_str(), 0700) != 0 && errno != EEXIST)
                return path_error(text, errno);
            next = open_beneath(text, O_PATH | O_DIRECTORY);
        }
        if (!next) return std::move(next).error();
        close_quietly(current.fd);
        current.fd = *next;
    }
    const int fd = current.fd;
    current.fd = -1;
    return fd;
}

Result<int> DestinationTree::open_parent(const RelativePath& path, bool create) {
    // `path` needs at least one component, since size() - 1 would wrap around on an empty one.
    // With exactly one, the parent is the root.
    return open_folder(path, path.size() - 1, create);
}

Result<void> DestinationTree::make_directories(const RelativePath& path) {
    // The guard is there just to close the descriptor; the work is the creation along the way.
    FdGuard folder{TRY(open_folder(path, path.size(), true))};
    return {};
}

namespace {

// Clears the way for a new entry: a file or link of that name goes, a folder stays and is an error.
Result<void> remove_existing(int parent, const std::string& name, const std::string& path) {
    struct stat info {};
    // The link itself is examined, not its target, so a dangling link is found and removed as
    // well.
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return path_error(path, errno);
    }
    if (S_ISDIR(info.st_mode)) return error(path + ": já existe uma pasta com esse nome");
    if (::unlinkat(parent, name.c_str(), 0) != 0) return path_error(path, errno);
    return {};
}

}  // namespace

Result<OutputFile> DestinationTree::create_file(const RelativePath& path) {
    FdGuard parent{TRY(open_parent(path, true))};
    const std::string text = joined(path);
    // Removing the old entry, instead of truncating it, leaves other hard links to it untouched.
    // O_EXCL then makes the open fail if the name has reappeared.
    TRY(remove_existing(parent.fd, path.back(), text));
    const int fd =
        ::openat(parent.fd, path.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return path_error(text, errno);
    return OutputFile(fd);
}

Result<void> DestinationTree::create_symlink(const RelativePath& path, const std::string& target) {
    FdGuard parent{TRY(open_parent(path, true))};
    const std::string text = joined(path);
    TRY(remove_existing(parent.fd, path.back(), text));
    // The target is stored as given and not resolved here; open_beneath judges it when a later
    // path runs through the link.
    if (::symlinkat(target.c_str(), parent.fd, path.back().c_str()) != 0) return path_error(text, errno);
    return {};
}

Result<void> DestinationTree::create_hardlink(const RelativePath& path, const RelativePath& existing) {
    // Opened first and without creating anything, so a missing source folder fails before the new
    // name is touched. The source entry has to be created before its hard link.
    FdGuard source_parent{TRY(open_parent(existing, false))};
    FdGuard parent{TRY(open_parent(path, true))};
    const std::string text = joined(path);
    TRY(remove_existing(parent.fd, path.back(), text));
    // With flags 0 a symbolic link as source is linked itself, not the file it points to.
    if (::linkat(source_parent.fd, existing.back().c_str(), parent.fd, path.back().c_str(), 0) != 0)
        return path_error(text, errno);
    return {};
}

void DestinationTree::defer_directory_mode(const RelativePath& path, mode_t mode,
                                           std::optional<std::int64_t> mtime) {
    // Applying these at once would not last: a mode such as 0555 could block later entries, and
    // each new entry changes the folder's modification time.
    m_modes.push_back({joined(path), mode, mtime});
}

Result<void> DestinationTree::apply_directory_modes() {
    // Descending order puts a folder after its contents: "a", "a/b" and "c" are handled as "c",
    // "a/b", "a".
    std::sort(m_modes.begin(), m_modes.end(),
              [](const DeferredMode& a, const DeferredMode& b) { return a.path > b.path; });
    for (const auto& deferred : m_modes) {
        // Opened for reading because fchmod does not work on an O_PATH descriptor.
        FdGuard folder{TRY(open_beneath(deferred.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW))};
        // The owner keeps full access whatever was asked for: 0555 becomes 0755.
        if (::fchmod(folder.fd, (deferred.mode & 0777) | 0700) != 0) return path_error(deferred.path, errno);
        if (deferred.mtime) {
            const timespec times[2] = {to_timespec(*deferred.mtime), to_timespec(*deferred.mtime)};
            (void)::futimens(folder.fd, times);
        }
    }
    // Reached only when all went well; after an early return the whole list remains and another
    // call starts over.
    m_modes.clear();
    return {};
}

}  // namespace qv::archive
