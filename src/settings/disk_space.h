#pragma once
// The free-space guard: jobs that write media into the content folder refuse to start when its file
// system has less than 2 GiB available to the user.
//
//     TRY(settings::check_job_disk_space());                       // before a job creates anything
//     TRY(settings::require_free_space(destination, bytes_to_copy));
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/json.h"
#include "base/result.h"

namespace qv::settings {

inline constexpr std::uint64_t kFreeSpaceLimit = 2'147'483'648;  // 2 GiB

struct DiskSpace {
    std::uint64_t total_bytes = 0;      // 0: the file system could not be examined
    std::uint64_t available_bytes = 0;  // what an unprivileged user may still write
};

// statvfs of `path`; (0, 0) when the path cannot be examined. Products saturate.
DiskSpace disk_space(const std::filesystem::path& path);

// Refused with "Sem espaço em disco suficiente (livre: {:.1} GB). …" when less than the limit plus
// `extra_bytes` (saturating) is available; passes when the file system cannot be read.
Result<void> require_free_space(const std::filesystem::path& path,
                                std::optional<std::uint64_t> extra_bytes = std::nullopt);

// The guard's verdict on figures already read (require_free_space reads them, then asks this).
Result<void> check_free_space(const DiskSpace& space,
                              std::optional<std::uint64_t> extra_bytes = std::nullopt);

// The data root, or "." when it cannot be resolved.
std::filesystem::path data_root_or_cwd();

// The folder the guard examines: the content folder, else data_root_or_cwd(). Need not exist.
std::filesystem::path job_disk_path();

// require_free_space on job_disk_path() with no extra.
Result<void> check_job_disk_space();

// What the interface shows of the disk: "disk://status" and "get_disk_status".
struct DiskStatus {
    std::uint64_t free_bytes = 0;
    std::uint64_t total_bytes = 0;  // 0: the file system could not be read
    bool low = false;               // below the limit, and the file system was read
};

DiskStatus disk_status_of(const DiskSpace& space);
// The figures of job_disk_path(), the same folder the guard examines.
DiskStatus read_disk_status();
// {"freeBytes","totalBytes","low"}
Json disk_status_json(const DiskStatus& status);

}  // namespace qv::settings
