#pragma once
// The central directory of a ZIP file, read only as far as the unpacker needs it: which entries use a
// compression method the archive library cannot read, and where their data lies.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace qv::archive {

inline constexpr std::uint16_t kZipMethodDeflate64 = 9;

struct ZipEntryRecord {
    std::string name;  // the stored bytes
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t local_header_offset = 0;

    bool encrypted() const { return (flags & 1) != 0; }
};

// The records in the order of their local headers; the reason as text when the directory is malformed.
Result<std::vector<ZipEntryRecord>> read_zip_directory(int fd);

// Where an entry's compressed data starts, read from its local header.
Result<std::uint64_t> zip_entry_data_offset(int fd, const ZipEntryRecord& entry);

}  // namespace qv::archive
