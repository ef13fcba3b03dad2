#pragma once
// A tmpfs mounted below a test folder, for moves that cross file systems; unmounted with the object.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace qv::library {

// A tmpfs of its own below a test folder, gone with the object. Large enough for the 2 GiB reserve of
// the disk-space guard; it only takes memory for what is written.
class TmpfsMount {
  public:
    explicit TmpfsMount(std::filesystem::path where, const char* size = "size=4g")
        : m_where(std::move(where)) {
        std::filesystem::create_directories(m_where);
        if (::mount("tmpfs", m_where.c_str(), "tmpfs", 0, size) == 0)
            m_mounted = true;
        else
            m_failure = std::strerror(errno);
    }
    ~TmpfsMount() {
        if (m_mounted) ::umount2(m_where.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& failure() const { return m_failure; }
    const std::filesystem::path& path() const { return m_where; }

  private:
    std::filesystem::path m_where;
    bool m_mounted = false;
    std::string m_failure;
};

}  // namespace qv::library
