#pragma once
// A tmpfs of a chosen size, mounted for one test and filled with fallocate to an exact amount of free
// space. Mounting needs privileges (root in CI); without them the test is skipped with the reason.
//
//     SmallTmpfs disk(2'147'491'840);
//     if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
//     ASSERT_TRUE(disk.leave_available(2'147'483'648));
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace qv::testing {

// Room for the 2 GiB reserve of the disk-space guard; a tmpfs only takes memory for what is written.
inline constexpr std::uint64_t kRoomyTmpfsBytes = std::uint64_t{4} << 30;

class SmallTmpfs {
  public:
    // `size_bytes` is rounded by the kernel to whole pages.
    explicit SmallTmpfs(std::uint64_t size_bytes) {
        const std::string options = "size=" + std::to_string(size_bytes) + ",mode=0755";
        if (::mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_why_not = std::string("cannot mount a tmpfs here (needs root or CAP_SYS_ADMIN): ") +
                        std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallTmpfs() {
        if (m_mounted) ::umount2(m_dir.path().c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why_not() const { return m_why_not; }
    const std::filesystem::path& path() const { return m_dir.path(); }

    std::uint64_t available() const {
        struct statvfs info {};
        if (::statvfs(m_dir.path().c_str(), &info) != 0) return 0;
        return static_cast<std::uint64_t>(info.f_frsize) * info.f_bavail;
    }

    // Grows or shrinks the filler file until exactly `bytes` are available (a multiple of the page size).
    bool leave_available(std::uint64_t bytes) {
        const std::filesystem::path filler = m_dir.path() / ".filler";
        int fd = ::open(filler.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        bool done = false;
        for (int round = 0; round < 8 && !done; ++round) {
            const std::uint64_t now = available();
            struct stat info {};
            if (::fstat(fd, &info) != 0) break;
            const auto size = static_cast<std::uint64_t>(info.st_size);
            if (now == bytes) {
                done = true;
            } else if (now > bytes) {
                if (::fallocate(fd, 0, 0, static_cast<off_t>(size + (now - bytes))) != 0) break;
            } else if (size >= bytes - now) {
                if (::ftruncate(fd, static_cast<off_t>(size - (bytes - now))) != 0) break;
            } else {
                break;
            }
        }
        ::close(fd);
        return done;
    }

  private:
    TempDir m_dir;
    bool m_mounted = false;
    std::string m_why_not;
};

}  // namespace qv::testing
