#pragma once
// Folders made read-only for one death-test child, even for root (who ignores permission bits).
//
//     EXPECT_EXIT(run_with_read_only_folder(folder, [&] { return report_of_the_write(); }),
//                 ::testing::ExitedWithCode(0), "^expected report$");
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace qv::testing {

// Mounts made inside a forked child's own mount namespace vanish with it. False when the machine
// does not allow them (not root).
inline bool private_mounts() {
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// For EXPECT_EXIT: runs `body` with `folder` read-only (a read-only bind mount, since root ignores
// permission bits; the write bits taken away otherwise). The child's stderr is its report.
inline void run_with_read_only_folder(const std::filesystem::path& folder,
                                      const std::function<std::string()>& body) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        std::fputs(body().c_str(), stderr);
        fs::permissions(folder, fs::perms::owner_all);
        std::exit(0);
    }
    if (!private_mounts() || ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        std::fputs("no read-only mount here", stderr);
        std::exit(2);
    }
    std::fputs(body().c_str(), stderr);
    std::exit(0);
}

}  // namespace qv::testing
