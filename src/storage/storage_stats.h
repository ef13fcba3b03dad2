#pragma once
// How much the library takes on its disk, pushed to the interface as "storage://changed" after every
// change of the library. Only each item's main file and the region videos count.
#include <cstdint>
#include <filesystem>
#include <string>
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

// One pass over the items with the folder list and the content folder resolved once. An item type
// gets an entry as soon as one of its items has a fileName, even when every such file is missing.
StorageStats compute_storage_stats(const std::vector<library::Folder>& folders,
                                   const std::vector<library::LibraryItem>& items);

// {"usedBytes","totalBytes","freeBytes","breakdown":[{"key","bytes"}]}
Json storage_stats_json(const StorageStats& stats);

// Computes over a copy of the folder list (taken under the folders' lock, so never call it with that
// lock held) and emits "storage://changed"; a delivery failure is dropped.
void emit_storage_stats(const FoldersState& folders, const std::vector<library::LibraryItem>& items);

}  // namespace qv::storage
