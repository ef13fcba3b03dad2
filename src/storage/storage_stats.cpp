/*
 * Adds up the sizes of the media files and region videos per category and joins them with the
 * disk's total and free space. emit_storage_stats runs the pass with a cache kept for the process
 * and sends the result as an event, while a call without a cache measures the files afresh. A
 * cached pass must ask size_of for the files still in use and then call end_pass once, because
 * whatever was not asked for is dropped.
 */
#include "storage/storage_stats.h"

#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "region_videos/folder.h"
#include "settings/disk_space.h"
#include "settings/paths.h"
#include "shell/events.h"

namespace qv::storage {

namespace {

namespace fs = std::filesystem;

// A missing or unreadable file counts as 0 bytes, so one bad entry cannot spoil the sum.
std::uint64_t file_size_or_zero(const fs::path& file) {
    std::error_code failed;
    auto size = fs::file_size(file, failed);  // follows links
    return failed ? 0 : static_cast<std::uint64_t>(size);
}

// Regular files directly in the folder (links followed); subfolders are not entered.
std::uint64_t region_videos_bytes() {
    auto videos = region_videos::region_videos_dir();
    if (!videos) return 0;
    std::error_code failed;
    fs::directory_iterator entries(*videos, failed);
    if (failed) return 0;
    std::uint64_t sum = 0;
    for (const auto& entry : entries) {
        std::error_code odd;
        if (entry.is_regular_file(odd)) sum += file_size_or_zero(entry.path());
    }
    return sum;
}

const char* type_key(library::ItemType type) {
    switch (type) {
        case library::ItemType::Download:
            return "download";
        case library::ItemType::Recording:
            return "recording";
        case library::ItemType::Edit:
            return "edit";
        case library::ItemType::Upload:
            return "upload";
    }
    return "download";
}

// Without an existing content folder the data root stands in, so there is still a place to read
// the disk figures from.
fs::path disk_figures_folder(const std::optional<fs::path>& content) {
    std::error_code failed;
    if (content && fs::exists(*content, failed)) return *content;
    return settings::data_root_or_cwd();
}

}  // namespace

std::uint64_t MediaSizeCache::size_of(const fs::path& file, library::ItemStatus status) {
    auto [entry, added] = m_entries.try_emplace(file.string(), Entry{status, 0, m_pass});
    // The comparison needs the old status, so it is overwritten only below. When an item leaves
    // Processing the statuses differ, which causes one more read; later passes reuse that size
    // while the status stays the same.
    if (added || entry->second.status != status || status == library::ItemStatus::Processing)
        entry->second.bytes = file_size_or_zero(file);
    entry->second.status = status;
    entry->second.pass = m_pass;
    return entry->second.bytes;
}

void MediaSizeCache::end_pass() {
    // In pass 3 an entry stamped 2 was not asked for and goes; those stamped 3 stay, and must be
    // asked for again in pass 4.
    std::erase_if(m_entries, [this](const auto& entry) { return entry.second.pass != m_pass; });
    ++m_pass;
}

StorageStats compute_storage_stats(const std::vector<library::Folder>& folders,
                                   const std::vector<library::LibraryItem>& items, MediaSizeCache* sizes) {
    return compute_media_storage_stats(folders, library::media_of(items), sizes);
}

StorageStats compute_media_storage_stats(const std::vector<library::Folder>& folders,
                                         const std::vector<library::ItemMedia>& media,
                                         MediaSizeCache* sizes) {
    std::optional<fs::path> content;
    if (auto resolved = settings::resolve_content_dir()) content = *resolved;

    std::map<std::string, std::uint64_t> by_key;
    StorageStats stats;
    for (const auto& item : media) {
        // Taken before the content check, as operator[] creates the key: the category appears with
        // 0 bytes even when no content folder is resolved.
        std::uint64_t& bucket = by_key[type_key(item.type)];
        if (!content) continue;
        // A name that would leave its base counts as a missing file.
        auto file = library::item_media_path_in(folders, item, *content);
        std::uint64_t size = !file   ? 0
                             : sizes ? sizes->size_of(*file, item.status)
                                     : file_size_or_zero(*file);
        bucket += size;
        // Downloads of 300 and 200 bytes, a recording of 1000 and region videos of 50 end as
        // buckets of 500, 1000 and 50, with 1550 used.
        stats.used_bytes += size;
    }
    if (sizes) sizes->end_pass();
    if (std::uint64_t regions = region_videos_bytes(); regions > 0) {
        by_key["regionVideos"] += regions;
        stats.used_bytes += regions;
    }
    auto disk = settings::disk_space(disk_figures_folder(content));
    stats.total_bytes = disk.total_bytes;
    stats.free_bytes = disk.available_bytes;
    for (auto& [key, bytes] : by_key) stats.breakdown.push_back({key, bytes});
    return stats;
}

Json storage_stats_json(const StorageStats& stats) {
    Json breakdown = Json::array();
    for (const auto& entry : stats.breakdown)
        breakdown.push_back(Json{{"key", entry.key}, {"bytes", entry.bytes}});
    Json out = Json::object();
    out["usedBytes"] = stats.used_bytes;
    out["totalBytes"] = stats.total_bytes;
    out["freeBytes"] = stats.free_bytes;
    out["breakdown"] = std::move(breakdown);
    return out;
}

void emit_storage_stats(const FoldersState& folders, const std::vector<library::ItemMedia>& media) {
    static std::mutex sizes_mutex;
    static MediaSizeCache sizes;
    const auto folder_list = folders.snapshot_folders();
    StorageStats stats;
    {
        // Held for the whole pass: two interleaved passes would share the cache's pass number, and
        // one's end_pass would upset the other's stamps. The event goes out after the release.
        std::lock_guard lock(sizes_mutex);
        stats = compute_media_storage_stats(folder_list, media, &sizes);
    }
    emit_event("storage://changed", storage_stats_json(stats));
}

}  // namespace qv::storage
