/*
 * Builds ZIP and tar archives in memory for tests, with names, contents, methods and modes chosen
 * by the caller. The entry calls only queue entries and return the builder, so they can be
 * chained; the archive is laid out when bytes() or tar() is called. ZIP records are written by
 * hand around data that was compressed when its entry was added, while tar goes through libarchive
 * and its result can be wrapped by gzip() or xz(). Timestamps are fixed so that they do not vary
 * from run to run, and compression or writing errors end the process.
 */
#include "support/archive_builder.h"

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qv::testing {

namespace {

// Being noreturn, it spares the callers any error result and lets the Deflate64 case further down
// end without a break.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "archive builder: %s\n", what);
    std::abort();
}

std::string raw_deflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits leave out the zlib header and checksum, because a ZIP entry holds the
    // bare deflate stream and carries its own CRC.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) fail("deflateInit2");
    // The output has room for the worst case, so a single deflate call with Z_FINISH must reach
    // the end of the stream; any other result is an error.
    std::string out(deflateBound(&stream, uLong(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) fail("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string bzip2(const std::string& data) {
    // Room for data that does not shrink: 1% plus 600 bytes, so 1000 bytes get 1610. The call then
    // replaces size with the length really written.
    unsigned int size = unsigned(data.size() + data.size() / 100 + 600);
    std::string out(size, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()), unsigned(data.size()), 9,
                                 0, 0) != BZ_OK)
        fail("bzip2");
    out.resize(size);
    return out;
}

// ZIP's LZMA entry: version 9.20, the 5 property bytes, then a raw LZMA stream with an end marker.
std::string zip_lzma(const std::string& data) {
    lzma_options_lzma options{};
    // This call returns true on failure, unlike the lzma_ret results tested below.
    if (lzma_lzma_preset(&options, 6)) fail("lzma preset");
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::uint32_t properties_size = 0;
    if (lzma_properties_size(&properties_size, filters) != LZMA_OK || properties_size != 5)
        fail("lzma properties");
    // After the two version bytes, 5 and 0 are the length of the properties as a little-endian
    // 16-bit number; the size check above keeps it true.
    std::string out = {char(9), char(20), char(5), char(0)};
    std::string properties(5, '\0');
    if (lzma_properties_encode(filters, reinterpret_cast<std::uint8_t*>(properties.data())) != LZMA_OK)
        fail("lzma properties encode");
    out += properties;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) fail("lzma encoder");
    // A generous guess at the worst case, 2524 bytes for 1000 of input. If it were too small,
    // lzma_code would not reach the stream end and the build would abort.
    std::string body(data.size() + data.size() / 2 + 1024, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(body.data());
    stream.avail_out = body.size();
    if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END) fail("lzma");
    body.resize(stream.total_out);
    lzma_end(&stream);
    return out + body;
}

std::string zstd(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    // The result is either a length or an error code, so it has to be tested before it is used as
    // a size.
    if (ZSTD_isError(size)) fail("zstd");
    out.resize(size);
    return out;
}

// Writes the low byte first, as ZIP wants: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
void put16(std::string& out, std::uint32_t value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// Low half first, so the signature 0x04034b50 comes out as 50 4b 03 04, the letters PK followed by
// 3 and 4.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::uint32_t crc_of(const std::string& data) {
    return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

}  // namespace

// Compresses at once and keeps the plain data too, since bytes() needs it for the CRC and the
// uncompressed size. The numeric value of the method goes into the headers as it is, so the enum
// values must be ZIP's method numbers.
ZipBuilder& ZipBuilder::file(std::string name, std::string data, ZipMethod method, std::uint32_t mode) {
    std::string compressed;
    std::uint16_t flags = 0;
    switch (method) {
        case ZipMethod::Stored:
            compressed = data;
            break;
        case ZipMethod::Deflate:
            compressed = raw_deflate(data);
            break;
        case ZipMethod::Bzip2:
            compressed = bzip2(data);
            break;
        case ZipMethod::Lzma:
            compressed = zip_lzma(data);
            flags = 2;  // the stream ends with an end marker
            break;
        case ZipMethod::Zstd:
            compressed = zstd(data);
            break;
        case ZipMethod::Xz:
            // A ZIP entry of this method holds a complete .xz stream, so the tar wrapper's encoder
            // serves here too.
            compressed = TarBuilder::xz(data);
            break;
        case ZipMethod::Deflate64:
            fail("Deflate64 needs precompressed data");
    }
    m_entries.push_back(
        {std::move(name), std::move(data), std::move(compressed), std::uint16_t(method), flags, mode});
    return *this;
}

ZipBuilder& ZipBuilder::directory(std::string name, std::uint32_t mode) {
    // ZIP marks a directory by the trailing slash of its name: "docs" is stored as "docs/".
    if (!name.ends_with("/")) name += "/";
    m_entries.push_back({std::move(name), "", "", 0, 0, mode});
    return *this;
}

ZipBuilder& ZipBuilder::symlink(std::string name, std::string target) {
    // A ZIP link is an entry whose contents are the target path, so the target stands as both
    // plain and compressed data. The mode joins the link type 0120000 with permissions 0777.
    m_entries.push_back({std::move(name), target, target, 0, 0, 0120777});
    return *this;
}

// Takes a compressed stream made elsewhere, such as Deflate64. The plain data still supplies the
// CRC and size, and nothing compares the two, so a mismatched pair gives an entry that fails its
// check on reading.
ZipBuilder& ZipBuilder::precompressed(std::string name, std::string data, ZipMethod method,
                                      std::string compressed, std::uint32_t mode) {
    m_entries.push_back(
        {std::move(name), std::move(data), std::move(compressed), std::uint16_t(method), 0, mode});
    return *this;
}

// Local headers with their data go into one string and the matching central records into another,
// which is appended at the end. No Zip64 records are written, so the archive must stay below 65536
// entries and 4 GiB.
std::string ZipBuilder::bytes() const {
    std::string out;
    std::string directory;
    constexpr std::uint16_t kVersion = 63;
    constexpr std::uint16_t kDosTime = 0x6000;  // 12:00
    constexpr std::uint16_t kDosDate = 0x5A21;  // 2025-01-01
    for (const auto& entry : m_entries) {
        // Taken before the header is written, because the central record must point at its first
        // byte. With a 30-byte header, a first entry "a.txt" holding 3 stored bytes puts the
        // second at 30 + 5 + 3 = 38.
        const std::uint32_t offset = std::uint32_t(out.size());
        const std::uint32_t crc = crc_of(entry.data);
        put32(out, 0x04034b50);
        put16(out, kVersion);
        put16(out, entry.flags);
        put16(out, entry.method);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, crc);
        put32(out, std::uint32_t(entry.compressed.size()));
        put32(out, std::uint32_t(entry.data.size()));
        put16(out, std::uint32_t(entry.name.size()));
        put16(out, 0);
        out += entry.name;
        out += entry.compressed;

        put32(directory, 0x02014b50);
        // The high byte names the host system, 3 for Unix; without it a reader need not take the
        // upper attribute bits as a Unix mode.
        put16(directory,
              entry.mode != 0 ? (3u << 8) | kVersion : kVersion);  // made on Unix when modes are stored
        put16(directory, kVersion);
        put16(directory, entry.flags);
        put16(directory, entry.method);
        put16(directory, kDosTime);
        put16(directory, kDosDate);
        put32(directory, crc);
        put32(directory, std::uint32_t(entry.compressed.size()));
        put32(directory, std::uint32_t(entry.data.size()));
        put16(directory, std::uint32_t(entry.name.size()));
        // These four zeros are the extra field length, comment length, disk number and internal
        // attributes.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // The Unix mode sits in the upper 16 bits: 0100644 is 0x81A4 and is written as 0x81A40000.
        put32(directory, entry.mode << 16);
        put32(directory, offset);
        directory += entry.name;
    }
    // Read before the directory is appended, so it is the position where the directory starts.
    const std::uint32_t directory_offset = std::uint32_t(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count is written twice, for this disk and for the whole archive, which are the same in a
    // single-part file.
    put16(out, std::uint32_t(m_entries.size()));
    put16(out, std::uint32_t(m_entries.size()));
    put32(out, std::uint32_t(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

TarBuilder& TarBuilder::file(std::string name, std::string data, std::uint32_t mode) {
    m_entries.push_back({std::move(name), std::move(data), "", 'f', mode});
    return *this;
}

TarBuilder& TarBuilder::directory(std::string name, std::uint32_t mode) {
    m_entries.push_back({std::move(name), "", "", 'd', mode});
    return *this;
}

TarBuilder& TarBuilder::symlink(std::string name, std::string target) {
    m_entries.push_back({std::move(name), "", std::move(target), 's', 0777});
    return *this;
}

// The target is the path of another member, which should be added earlier so that it exists when
// the link is extracted.
TarBuilder& TarBuilder::hardlink(std::string name, std::string target) {
    m_entries.push_back({std::move(name), "", std::move(target), 'h', 0644});
    return *this;
}

std::string TarBuilder::tar() const {
    struct WriterFree {
        void operator()(struct archive* writer) const { archive_write_free(writer); }
    };
    std::unique_ptr<struct archive, WriterFree> writer(archive_write_new());
    if (!writer || archive_write_set_format_pax_restricted(writer.get()) != ARCHIVE_OK) fail("tar writer");
    std::size_t capacity = 1 << 20;
    // The memory writer cannot grow its buffer, so it is sized in advance. 4096 bytes per entry
    // cover the header and the padding to 512 bytes, and the first 1 MiB leaves room for the end
    // of the archive.
    for (const auto& entry : m_entries) capacity += entry.data.size() + 4096;
    std::string out(capacity, '\0');
    std::size_t used = 0;
    if (archive_write_open_memory(writer.get(), out.data(), out.size(), &used) != ARCHIVE_OK)
        fail("tar open");
    for (const auto& entry : m_entries) {
        struct archive_entry* header = archive_entry_new();
        archive_entry_set_pathname(header, entry.name.c_str());
        archive_entry_set_mtime(header, 1700000000, 0);
        switch (entry.kind) {
            case 'f':
                archive_entry_set_filetype(header, AE_IFREG);
                // The size belongs in the header, so it must be set before the header is written
                // and match the data that follows.
                archive_entry_set_size(header, la_int64_t(entry.data.size()));
                break;
            case 'd':
                archive_entry_set_filetype(header, AE_IFDIR);
                break;
            case 's':
                archive_entry_set_filetype(header, AE_IFLNK);
                archive_entry_set_symlink(header, entry.link.c_str());
                break;
            case 'h':
                // A hard link is a regular file with a link name and no data of its own, which is
                // why only kind 'f' writes a body below.
                archive_entry_set_filetype(header, AE_IFREG);
                archive_entry_set_hardlink(header, entry.link.c_str());
                break;
        }
        archive_entry_set_perm(header, entry.mode);
        if (archive_write_header(writer.get(), header) != ARCHIVE_OK)
            fail(archive_error_string(writer.get()));
        if (entry.kind == 'f' && !entry.data.empty() &&
            archive_write_data(writer.get(), entry.data.data(), entry.data.size()) < 0)
            fail("tar data");
        archive_entry_free(header);
    }
    // Closing writes the end of the archive and settles the final count in used, so it must come
    // before the resize. The deleter afterwards only has memory to free.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) fail("tar close");
    out.resize(used);
    return out;
}

std::string TarBuilder::gzip(const std::string& bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail("gzip init");
    std::string out(deflateBound(&stream, uLong(bytes.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) fail("gzip");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string TarBuilder::xz(const std::string& bytes) {
    // The bound covers the whole .xz container, so one call is enough; position ends up as the
    // length written.
    std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
    std::size_t position = 0;
    if (lzma_easy_buffer_encode(
            6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
            reinterpret_cast<std::uint8_t*>(out.data()), &position, out.size()) != LZMA_OK)
        fail("xz");
    out.resize(position);
    return out;
}

// Makes repeatable text that compresses well but not trivially: the same size and seed give the
// same bytes. Unsigned arithmetic wraps by definition, so the sequence does not depend on the
// platform.
std::string sample_bytes(std::size_t size, std::uint32_t seed) {
    static constexpr const char* kWords[] = {"quadro ", "corte ", "clipe ", "video ",
                                             "audio ",  "\n",     "live ",  "ffmpeg "};
    std::string out;
    out.reserve(size + 16);
    std::uint32_t state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        // The top four bits decide: 0 to 2 add a single letter, 3 to 15 a word. Seed 0 starts from
        // state 1, steps to 1015568748 with top bits 3, and so begins with "quadro ".
        if ((state >> 28) < 3)
            out += char('a' + (state >> 8) % 26);
        else
            out += kWords[(state >> 16) % 8];
    }
    // The last word may run past the end by up to 6 bytes and is cut here.
    out.resize(size);
    return out;
}

}  // namespace qv::testing
