/*
 * Checks that bytes carry the signature and table directory of the font kind their extension
 * names. is_font_of_kind picks one of three checks, and each walks the bytes with a Reader whose
 * reads come back empty past the end, so a file cut short inside its directory ends in false. Only
 * signatures, sizes and offsets count; table contents, checksums and compressed streams are not
 * examined.
 */
#include "fonts/font_check.h"

#include <cstdint>
#include <optional>

namespace qv::fonts {

namespace {

// Big-endian reads that fail past the end of the bytes.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    std::size_t position() const { return m_at; }
    // Keeps m_at at or below the size, which the subtraction in number() relies on. The position
    // just past the last byte is allowed.
    bool seek(std::size_t at) {
        if (at > m_bytes.size()) return false;
        m_at = at;
        return true;
    }
    std::optional<std::uint32_t> u8() { return number(1); }
    std::optional<std::uint32_t> u16() { return number(2); }
    std::optional<std::uint32_t> u32() { return number(4); }

    // WOFF2's UIntBase128: at most five bytes, no leading zero byte, no overflow of 32 bits.
    std::optional<std::uint32_t> base128() {
        std::uint32_t value = 0;
        for (int i = 0; i < 5; ++i) {
            auto byte = u8();
            // The top seven bits must be clear before the shift, or they would be lost. For
            // example 0x81 0x00 gives 1, then 1 << 7 = 128.
            if (!byte || (i == 0 && *byte == 0x80) || (value & 0xFE000000u)) return std::nullopt;
            value = (value << 7) | (*byte & 0x7F);
            if ((*byte & 0x80) == 0) return value;
        }
        return std::nullopt;
    }

  private:
    std::optional<std::uint32_t> number(std::size_t width) {
        // A read that does not fit leaves the position where it was.
        if (m_bytes.size() - m_at < width) return std::nullopt;
        std::uint32_t value = 0;
        // Without the cast, a byte above 0x7F would be sign-extended where char is signed and set
        // all the higher bits.
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | static_cast<unsigned char>(m_bytes[m_at + i]);
        m_at += width;
        return value;
    }

    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// Packs the characters in file order, so a tag compares directly with a u32() read: "OTTO" is
// 0x4F54544F. The array size of 5 includes the closing zero.
constexpr std::uint32_t tag(const char (&text)[5]) {
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

bool lies_inside(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    // Compares with what remains after the offset instead of adding, so no sum can overflow. In
    // 100 bytes, offset 90 with length 10 passes and length 11 fails.
    return offset <= size && length <= size - offset;
}

// sfnt: the 12-byte header, then 16 bytes per table (tag, checksum, offset, length).
bool is_sfnt(std::string_view bytes) {
    Reader read(bytes);
    auto version = read.u32();
    if (!version || (*version != 0x00010000u && *version != tag("OTTO") && *version != tag("true") &&
                     *version != tag("typ1")))
        return false;
    auto tables = read.u16();
    // Six header bytes after the table count are skipped unread to reach the first entry.
    if (!tables || *tables == 0 || !read.seek(12)) return false;
    for (std::uint32_t i = 0; i < *tables; ++i) {
        auto table_tag = read.u32();
        // Read only to advance to the offset; the value is not compared with the table.
        auto checksum = read.u32();
        auto offset = read.u32();
        auto length = read.u32();
        if (!table_tag || !checksum || !offset || !length || !lies_inside(*offset, *length, bytes.size()))
            return false;
    }
    return true;
}

// WOFF: a 44-byte header, then 20 bytes per table (tag, offset, compressed and original length, checksum).
bool is_woff(std::string_view bytes) {
    Reader read(bytes);
    // An empty optional never equals a tag, so input under four bytes is refused here as well.
    if (read.u32() != tag("wOFF")) return false;
    auto flavor = read.u32();
    auto length = read.u32();
    auto tables = read.u16();
    // The stated length must equal the real size, so a file with bytes cut off or appended is
    // refused.
    if (!flavor || !length || *length != bytes.size() || !tables || *tables == 0 || !read.seek(44))
        return false;
    for (std::uint32_t i = 0; i < *tables; ++i) {
        auto table_tag = read.u32();
        auto offset = read.u32();
        auto compressed = read.u32();
        auto original = read.u32();
        auto checksum = read.u32();
        // The bounds use the compressed length, since that is what the table occupies in the file;
        // the original length applies after unpacking.
        if (!table_tag || !offset || !compressed || !original || !checksum ||
            !lies_inside(*offset, *compressed, bytes.size()))
            return false;
    }
    return true;
}

// WOFF2: a 48-byte header, then one entry per table (flags, an optional tag, base-128 lengths), then the
// one compressed stream. A collection's own directory sits between the two and is not followed here.
bool is_woff2(std::string_view bytes) {
    // Values of the low six flag bits: 63 means a four-byte tag follows, while 10 and 11 stand for
    // the glyf and loca tables.
    constexpr std::uint32_t kOwnTag = 63;
    constexpr std::uint32_t kGlyf = 10;
    constexpr std::uint32_t kLoca = 11;
    Reader read(bytes);
    if (read.u32() != tag("wOF2")) return false;
    auto flavor = read.u32();
    auto length = read.u32();
    auto tables = read.u16();
    auto reserved = read.u16();
    auto sfnt_size = read.u32();
    auto compressed_size = read.u32();
    if (!flavor || !length || *length != bytes.size() || !tables || *tables == 0 || !reserved || !sfnt_size ||
        !compressed_size || !read.seek(48))
        return false;
    for (std::uint32_t i = 0; i < *tables; ++i) {
        auto flags = read.u8();
        if (!flags) return false;
        const std::uint32_t known = *flags & 0x3F;
        const std::uint32_t transform = (*flags >> 6) & 0x03;
        if (known == kOwnTag && !read.u32()) return false;
        if (!read.base128()) return false;
        const bool glyph_table = known == kGlyf || known == kLoca;
        // Transform 0 means transformed for glyf and loca but untransformed for other tables. So
        // flags 0x0A (table 10, transform 0) bring a second length, and flags 0x00 do not.
        const bool transformed = glyph_table ? transform == 0 : transform != 0;
        if (transformed && !read.base128()) return false;
    }
    // Past the loop the position is the start of the compressed stream, except in a collection,
    // whose own directory comes first; the stream's bounds are therefore tested only for single
    // fonts.
    if (*flavor == tag("ttcf")) return true;
    return lies_inside(read.position(), *compressed_size, bytes.size());
}

}  // namespace

// The extension is matched exactly, lower case and without a dot. "ttf" and "otf" share one check,
// so an "OTTO" file passes under either.
bool is_font_of_kind(std::string_view bytes, std::string_view extension) {
    if (extension == "ttf" || extension == "otf") return is_sfnt(bytes);
    if (extension == "woff") return is_woff(bytes);
    if (extension == "woff2") return is_woff2(bytes);
    return false;
}

}  // namespace qv::fonts
