#pragma once
// How much the library takes on its disk, pushed to the interface as "storage://changed" after every
// change of the library. Only each item's main file and the region videos count.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "library/folders.h"
#include "library/item.h"

namespace qv::storage {

struct StorageCategory {
    std::string key;  // "download", "recording", "edit", "upload" or "regionVideos"
    std::uint64_t bytes = 0;
};

struct StorageStats {
    std::uint64_t used_bytes = 0;
    std::uint64_t total_bytes = 0;  // 0 when the file system could not be read
    std::uint64_t free_bytes = 0;
    std::vector<StorageCategory> breakdown;  // one entry per category met, in no promised order
};

// The sizes of the items' main files as last read, so that the figures after a change stat() only what
// changed: a file is read again when it is new to the list or its item's status changed, and always while
// its item is processing (a recording grows). Files that left the list are forgotten.
class MediaSizeCache {
  public:
    std::uint64_t size_of(const std::filesystem::path& file, library::ItemStatus status);
    // Ends one pass over the list: files not asked for since the previous call are dropped.
    void end_pass();

  private:
    struct Entry {
        library::ItemStatus status;
        std::uint64_t bytes;
        std::uint64_t pass;
    };
    std::unordered_map<std::string, Entry> m_entries;
    std::uint64_t m_pass = 0;
};

// One pass over the items with the folder list and the content folder resolved once. An item type
// gets an entry as soon as one of its items has a fileName, even when every such file is missing.
// Without a cache every file is read.
StorageStats compute_storage_stats(const std::vector<library::Folder>& folders,
                                   const std::vector<library::LibraryItem>& items,
                                   MediaSizeCache* sizes = nullptr);
StorageStats compute_media_storage_stats(const std::vector<library::Folder>& folders,
                                         const std::vector<library::ItemMedia>& media,
                                         MediaSizeCache* sizes = nullptr);

// {"usedBytes","totalBytes","freeBytes","breakdown":[{"key","bytes"}]}
Json storage_stats_json(const StorageStats& stats);

// Computes over a copy of the folder list (taken under the folders' lock, so never call it with that
// lock held) and emits "storage://changed"; a delivery failure is dropped. Sizes come from one cache kept
// for the process, so a change of one item reads one file.
void emit_storage_stats(const FoldersState& folders, const std::vector<library::ItemMedia>& media);

}  // namespace qv::storage
