/*
 * Parses a ZIP file's central directory through positioned reads on an open descriptor, whose own
 * position is neither used nor moved. The end record, searched backwards from the end of the file,
 * gives the directory's place; a ZIP64 record overrides it when its locator stands just before.
 * The directory then becomes a list sorted by local header offset. Where an entry's data starts is
 * resolved separately, because that depends on lengths stored in its local header.
 */
#include "archive/zip_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv::archive {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxComment = 0xFFFF;

// Builds the value from the highest byte down, so the host's byte order does not matter: 50 4B 05
// 06 becomes 0x06054B50. More than eight bytes would not fit.
std::uint64_t le(const unsigned char* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// Returns exactly `length` bytes or an error; pread may deliver fewer per call, so the loop goes
// on from what is done.
Result<std::string> read_at(int fd, std::uint64_t offset, std::size_t length) {
    std::string out(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, out.data() + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error(std::strerror(errno));
        // Zero means the end of the file; without this exit the loop would never finish.
        if (n == 0) return error("fim inesperado do arquivo");
        done += std::size_t(n);
    }
    return out;
}

const unsigned char* bytes(const std::string& text, std::size_t at = 0) {
    return reinterpret_cast<const unsigned char*>(text.data()) + at;
}

// Replaces the 32-bit fields that are all ones with their ZIP64 extra-field values.
void apply_zip64_extra(ZipEntryRecord& record, const std::string& extra, bool size_max, bool compressed_max,
                       bool offset_max) {
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const auto id = le(bytes(extra, at), 2);
        const auto length = std::size_t(le(bytes(extra, at + 2), 2));
        if (at + 4 + length > extra.size()) return;
        if (id == 0x0001) {
            std::size_t field = at + 4;
            const std::size_t end = field + length;
            // Values are packed without gaps, so each take moves on by eight bytes and the calls
            // below must keep the order size, compressed size, offset. If only the offset was all
            // ones, it is the first value of the block.
            auto take = [&](std::uint64_t& target) {
                if (field + 8 > end) return;
                target = le(bytes(extra, field), 8);
                field += 8;
            };
            if (size_max) take(record.size);
            if (compressed_max) take(record.compressed_size);
            if (offset_max) take(record.local_header_offset);
            return;
        }
        at += 4 + length;
    }
}

}  // namespace

Result<std::vector<ZipEntryRecord>> read_zip_directory(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return error(std::strerror(errno));
    const auto file_size = std::uint64_t(info.st_size);
    if (file_size < kEndSize) return error("fim do diretório central não encontrado");

    // At most 22 + 65535 = 65557 bytes, enough for the longest comment the end record can
    // announce.
    const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndSize + kMaxComment);
    const std::string tail = TRY(read_at(fd, file_size - tail_size, std::size_t(tail_size)));
    std::optional<std::size_t> end_at;
    // Starts at the last position where a whole end record fits: with a 22-byte tail, i begins at
    // 1 and the first test is at 0.
    for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;)
        if (le(bytes(tail, i), 4) == kEndSignature) {
            end_at = i;
            break;
        }
    if (!end_at) return error("fim do diretório central não encontrado");
    const std::uint64_t end_offset = file_size - tail_size + *end_at;
    std::uint64_t count = le(bytes(tail, *end_at + 10), 2);
    std::uint64_t directory_size = le(bytes(tail, *end_at + 12), 4);
    std::uint64_t directory_offset = le(bytes(tail, *end_at + 16), 4);

    // The locator takes the 20 bytes directly before the end record; when none is there, the 16-
    // and 32-bit values stand.
    if (end_offset >= 20) {
        const std::string locator = TRY(read_at(fd, end_offset - 20, 20));
        if (le(bytes(locator), 4) == kZip64LocatorSignature) {
            const std::uint64_t zip64_end = le(bytes(locator, 8), 8);
            const std::string record = TRY(read_at(fd, zip64_end, 56));
            if (le(bytes(record), 4) != kZip64EndSignature) return error("registro ZIP64 inválido");
            count = le(bytes(record, 32), 8);
            directory_size = le(bytes(record, 40), 8);
            directory_offset = le(bytes(record, 48), 8);
        }
    }
    // Compared by subtraction because the sum of two 64-bit values from the file could wrap; the
    // first test keeps the subtraction from going below zero.
    if (directory_offset > file_size || directory_size > file_size - directory_offset)
        return error("diretório central fora do arquivo");

    const std::string directory = TRY(read_at(fd, directory_offset, std::size_t(directory_size)));
    std::vector<ZipEntryRecord> records;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + 46 > directory.size() || le(bytes(directory, at), 4) != kCentralSignature)
            return error("registro do diretório central inválido");
        const unsigned char* head = bytes(directory, at);
        ZipEntryRecord record;
        record.flags = std::uint16_t(le(head + 8, 2));
        record.method = std::uint16_t(le(head + 10, 2));
        record.crc32 = std::uint32_t(le(head + 16, 4));
        record.compressed_size = le(head + 20, 4);
        record.size = le(head + 24, 4);
        const std::size_t name_length = le(head + 28, 2);
        const std::size_t extra_length = le(head + 30, 2);
        const std::size_t comment_length = le(head + 32, 2);
        record.local_header_offset = le(head + 42, 4);
        if (at + 46 + name_length + extra_length + comment_length > directory.size())
            return error("registro do diretório central inválido");
        record.name = directory.substr(at + 46, name_length);
        apply_zip64_extra(record, directory.substr(at + 46 + name_length, extra_length),
                          record.size == 0xFFFFFFFF, record.compressed_size == 0xFFFFFFFF,
                          record.local_header_offset == 0xFFFFFFFF);
        records.push_back(std::move(record));
        at += 46 + name_length + extra_length + comment_length;
    }
    // Stable, so entries sharing an offset keep their directory order.
    std::stable_sort(records.begin(), records.end(), [](const ZipEntryRecord& a, const ZipEntryRecord& b) {
        return a.local_header_offset < b.local_header_offset;
    });
    return records;
}

Result<std::uint64_t> zip_entry_data_offset(int fd, const ZipEntryRecord& entry) {
    const std::string header = TRY(read_at(fd, entry.local_header_offset, 30));
    if (le(bytes(header), 4) != kLocalSignature) return error("cabeçalho local inválido");
    // Uses the local header's own name and extra lengths, which may differ from the directory's.
    // With a header at 100, a 5-byte name and 28 extra bytes, the data starts at 163.
    return entry.local_header_offset + 30 + le(bytes(header, 26), 2) + le(bytes(header, 28), 2);
}

}  // namespace qv::archive
