/*
 * Opens font bytes with FreeType and answers measurements in unscaled font units, so no pixel size
 * is set. A face is made in parse, which copies the bytes, opens them and hands both to a FontFace
 * whose methods query that one face. The family name takes another path: the raw naming table is
 * fetched through FreeType, then walked by family_name_from_name_table, which needs no face and
 * turns UTF-16 into UTF-8 itself.
 */
#include "caption_burn/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <vector>

#include "base/utf8.h"

namespace qv::caption_burn {

// Held by pointer so that the string keeps its address when a FontFace moves; FreeType holds a raw
// pointer into it.
struct FontFace::Parts {
    std::string bytes;  // FreeType reads from here for as long as the face lives
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face goes before the library that owns it; bytes outlives both, because members are
    // destroyed after this body.
    ~Parts() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Defined here because Parts is incomplete in the header. A moved-from FontFace holds null, which
// the methods do not check, so it may only be assigned to or destroyed.
FontFace::FontFace(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}
FontFace::FontFace(FontFace&&) noexcept = default;
FontFace& FontFace::operator=(FontFace&&) noexcept = default;
FontFace::~FontFace() = default;

std::optional<FontFace> FontFace::parse(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    auto parts = std::make_unique<Parts>();
    parts->bytes.assign(bytes);
    if (FT_Init_FreeType(&parts->library) != 0) return std::nullopt;
    // Face 0: the first font of a collection; for a variable font its default instance.
    if (FT_New_Memory_Face(parts->library, reinterpret_cast<const FT_Byte*>(parts->bytes.data()),
                           static_cast<FT_Long>(parts->bytes.size()), 0, &parts->face) != 0) {
        // With the pointer null, ~Parts releases the library alone.
        parts->face = nullptr;
        return std::nullopt;
    }
    // FreeType also opens formats without sfnt tables; they are refused because the naming and
    // OS/2 tables are read later.
    if (!FT_IS_SFNT(parts->face)) return std::nullopt;
    return FontFace(std::move(parts));
}

std::uint32_t FontFace::units_per_em() const {
    return m_parts->face->units_per_EM;
}

double FontFace::line_height_units() const {
    const FT_Face face = m_parts->face;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2) {
        // Both fields are unsigned in FreeType but taken as signed 16-bit here, so 0xFFFF counts
        // as -1. Ascent 1854 and descent 434 give 2288.
        const int windows = static_cast<short>(os2->usWinAscent) + static_cast<short>(os2->usWinDescent);
        if (windows != 0) return windows;
    }
    // The descender is normally negative, so subtracting adds it: 800 - (-200) = 1000.
    if (face->ascender - face->descender != 0) return face->ascender - face->descender;
    if (os2 && os2->sTypoAscender - os2->sTypoDescender != 0) return os2->sTypoAscender - os2->sTypoDescender;
    return static_cast<double>(face->bbox.yMax - face->bbox.yMin);
}

std::optional<std::uint32_t> FontFace::advance(char32_t character) const {
    const FT_UInt glyph = FT_Get_Char_Index(m_parts->face, character);
    // Index 0 is the missing-glyph box; its width is not reported, so the caller can choose its
    // own substitute.
    if (glyph == 0) return std::nullopt;
    FT_Fixed units = 0;
    // FT_LOAD_NO_SCALE yields font units; without it the result would be scaled to a pixel size
    // that was never set.
    if (FT_Get_Advance(m_parts->face, glyph, FT_LOAD_NO_SCALE, &units) != 0) return std::nullopt;
    if (units < 0) return std::nullopt;
    return static_cast<std::uint32_t>(units);
}

std::optional<std::string> FontFace::family_name() const {
    FT_ULong length = 0;
    // A null buffer with length 0 asks only for the table's size; the second call fills the
    // string.
    if (FT_Load_Sfnt_Table(m_parts->face, TTAG_name, 0, nullptr, &length) != 0 || length == 0)
        return std::nullopt;
    std::string table(length, '\0');
    if (FT_Load_Sfnt_Table(m_parts->face, TTAG_name, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) !=
        0)
        return std::nullopt;
    return family_name_from_name_table(table);
}

std::optional<std::string> font_family_name(std::string_view bytes) {
    auto face = FontFace::parse(bytes);
    return face ? face->family_name() : std::nullopt;
}

namespace {

// The caller guarantees that at + 1 is inside. The unsigned casts prevent sign extension: bytes 01
// F4 give 500.
std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 big-endian; none for an odd length or an unpaired surrogate.
std::optional<std::string> utf16be_text(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char32_t unit = u16_at(bytes, i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 4 > bytes.size()) return std::nullopt;
            const char32_t low = u16_at(bytes, i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra step below skips the low half.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
            continue;
        }
        append_utf8(out, unit);
    }
    return out;
}

}  // namespace

std::optional<std::string> family_name_from_name_table(std::string_view table) {
    constexpr std::size_t kHeader = 6;
    constexpr std::size_t kRecord = 12;
    if (table.size() < kHeader) return std::nullopt;
    const std::size_t count = u16_at(table, 2);
    const std::size_t storage_at = u16_at(table, 4);
    if (storage_at > table.size()) return std::nullopt;
    const std::string_view storage = table.substr(storage_at);
    for (std::size_t k = 0; k < count; ++k) {
        // Two records, for example, start at 6 and 18 and end at 30, where the strings may begin.
        const std::size_t at = kHeader + k * kRecord;
        if (at + kRecord > table.size()) break;
        const std::uint16_t platform = u16_at(table, at);
        const std::uint16_t encoding = u16_at(table, at + 2);
        const std::uint16_t name_id = u16_at(table, at + 6);
        const std::size_t length = u16_at(table, at + 8);
        const std::size_t offset = u16_at(table, at + 10);
        if (platform > 4 || offset + length > storage.size()) break;
        if (name_id != 1) continue;
        // Text of these platforms is UTF-16 big-endian; other records, such as Macintosh ones, use
        // encodings that utf16be_text cannot read.
        if (platform != 0 && !(platform == 3 && (encoding == 0 || encoding == 1))) continue;
        auto text = utf16be_text(storage.substr(offset, length));
        // An undecodable or blank name does not end the search; a later record may still supply
        // one.
        if (!text) continue;
        std::string trimmed = trim_white_space(*text);
        if (!trimmed.empty()) return trimmed;
    }
    return std::nullopt;
}

}  // namespace qv::caption_burn
