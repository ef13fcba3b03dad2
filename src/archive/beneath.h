#pragma once
// Writing inside one destination folder only. Every path is resolved by the kernel beneath the folder
// (links may be followed only while they stay inside), so no entry of a hostile archive can reach a file
// outside it, not even through a link that an earlier entry created.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace qv::archive {

// A relative path as clean components: none empty, ".", or "..".
using RelativePath = std::vector<std::string>;
std::string joined(const RelativePath& path);

// An open file being written; closed on destruction.
class OutputFile {
  public:
    explicit OutputFile(int fd) : m_fd(fd) {}
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;

    Result<void> write(const void* data, std::size_t size);
    // Applies the permission bits (masked to 0777: no set-id or sticky bits), the modification time when
    // known, and closes the file, reporting a failed close.
    Result<void> finish(mode_t mode, std::optional<std::int64_t> mtime);

  private:
    int m_fd = -1;
};

class DestinationTree {
  public:
    // Opens the destination folder, which must exist.
    static Result<DestinationTree> open(const std::string& folder);
    ~DestinationTree();
    DestinationTree(DestinationTree&& other) noexcept
        : m_root(other.m_root), m_modes(std::move(other.m_modes)) {
        other.m_root = -1;
    }
    DestinationTree& operator=(DestinationTree&&) = delete;
    DestinationTree(const DestinationTree&) = delete;

    // Creates the folder and its missing parents; an existing folder (or a link to one inside) is fine.
    Result<void> make_directories(const RelativePath& path);
    // Creates the file anew, replacing a file or link of that name; missing parents are created.
    Result<OutputFile> create_file(const RelativePath& path);
    Result<void> create_symlink(const RelativePath& path, const std::string& target);
    // A hard link to an entry that is already inside.
    Result<void> create_hardlink(const RelativePath& path, const RelativePath& existing);

    // Remembers a folder's permission bits and time for `apply_directory_modes`.
    void defer_directory_mode(const RelativePath& path, mode_t mode, std::optional<std::int64_t> mtime);
    // Applies the remembered folder modes, deepest paths first (descending path order), so a folder's
    // contents are finished before the folder itself may lose its write permission. The owner keeps
    // full access, so the folder can still be cleared.
    Result<void> apply_directory_modes();

  private:
    explicit DestinationTree(int root) : m_root(root) {}
    Result<int> open_beneath(const std::string& path, int flags) const;
    Result<int> open_folder(const RelativePath& path, std::size_t count, bool create);
    Result<int> open_parent(const RelativePath& path, bool create);

    struct DeferredMode {
        std::string path;
        mode_t mode;
        std::optional<std::int64_t> mtime;
    };
    int m_root = -1;
    std::vector<DeferredMode> m_modes;
};

}  // namespace qv::archive
