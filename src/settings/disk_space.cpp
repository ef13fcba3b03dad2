/*
 * Turns statvfs figures into a verdict for jobs and a status for the interface. Reading and
 * judging are kept apart: disk_space() asks the system, while check_free_space() and
 * disk_status_of() work on figures alone. Both judge by the same limit, and both take a total of 0
 * as unknown, neither full nor low.
 */
#include "settings/disk_space.h"

#include <sys/statvfs.h>

#include <limits>
#include <string>

#include "base/decimal.h"
#include "settings/paths.h"

namespace qv::settings {

namespace {

// A plain product would wrap: 2^63 times 4 would come out as 0 and look like a full disk, so it is
// held at the maximum.
std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::uint64_t>::max();
    return product;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<std::uint64_t>::max();
    return sum;
}

}  // namespace

DiskSpace disk_space(const std::filesystem::path& path) {
    const std::string& text = path.native();
    // c_str() is read up to the first NUL, so such a path would be examined as a shorter,
    // different one.
    if (text.find('\0') != std::string::npos) return {};
    struct statvfs info {};
    if (::statvfs(text.c_str(), &info) != 0) return {};
    // Block counts are in units of f_frsize: 1,000,000 blocks of 4096 make 4,096,000,000 bytes.
    return DiskSpace{saturating_multiply(info.f_frsize, info.f_blocks),
                     saturating_multiply(info.f_frsize, info.f_bavail)};
}

Result<void> require_free_space(const std::filesystem::path& path, std::optional<std::uint64_t> extra_bytes) {
    return check_free_space(disk_space(path), extra_bytes);
}

Result<void> check_free_space(const DiskSpace& space, std::optional<std::uint64_t> extra_bytes) {
    if (space.total_bytes == 0) return {};
    // With 1,000,000,000 extra bytes, 3,147,483,648 must be available; exactly that many passes.
    const std::uint64_t needed = saturating_add(kFreeSpaceLimit, extra_bytes.value_or(0));
    if (space.available_bytes >= needed) return {};
    // The message uses decimal gigabytes, the limit binary ones: 2,000,000,000 available bytes
    // read as 2.0 GB and are still refused.
    const double free_gb = static_cast<double>(space.available_bytes) / 1'000'000'000.0;
    return error("Sem espaço em disco suficiente (livre: " + fixed_decimals(free_gb, 1) +
                 " GB). Libere espaço excluindo arquivos e tente novamente.");
}

std::filesystem::path data_root_or_cwd() {
    if (auto root = resolve_data_root()) return *root;
    return ".";
}

std::filesystem::path job_disk_path() {
    if (auto content = resolve_content_dir()) return *content;
    return data_root_or_cwd();
}

Result<void> check_job_disk_space() {
    return require_free_space(job_disk_path());
}

DiskStatus disk_status_of(const DiskSpace& space) {
    return DiskStatus{space.available_bytes, space.total_bytes,
                      space.total_bytes != 0 && space.available_bytes < kFreeSpaceLimit};
}

DiskStatus read_disk_status() {
    return disk_status_of(disk_space(job_disk_path()));
}

Json disk_status_json(const DiskStatus& status) {
    Json out = Json::object();
    out["freeBytes"] = status.free_bytes;
    out["totalBytes"] = status.total_bytes;
    out["low"] = status.low;
    return out;
}

}  // namespace qv::settings
