#pragma once
// A caption font read from its file's bytes: the first face of a TrueType or OpenType file (or of a
// collection), measured in font units at a variable font's default instance, and its family name.
//
//     auto face = FontFace::parse(bytes);                 // none for a PNG, an empty file, …
//     if (face) width += *face->advance(U'a') / double(face->units_per_em());
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::caption_burn {

class FontFace {
  public:
    // The bytes are copied: the face does not depend on the caller's buffer.
    static std::optional<FontFace> parse(std::string_view bytes);

    FontFace(FontFace&&) noexcept;
    FontFace& operator=(FontFace&&) noexcept;
    ~FontFace();

    std::uint32_t units_per_em() const;
    // Ascent plus descent in font units as a subtitle renderer sizes the font by them: the OS/2
    // table's Windows metrics when they are set, else the horizontal header's, else the typographic
    // ones, else the bounding box.
    double line_height_units() const;
    // The horizontal advance of the character's glyph in font units; none when the font has no glyph
    // for it or the glyph has no advance.
    std::optional<std::uint32_t> advance(char32_t character) const;
    // The family name of the naming table (name ID 1, Unicode or Windows platform), trimmed.
    std::optional<std::string> family_name() const;

  private:
    struct Parts;
    explicit FontFace(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> m_parts;
};

// The family name read from the font's naming table; none for anything that is not such a font.
std::optional<std::string> font_family_name(std::string_view bytes);

// The naming table's family name, from the raw table: records in table order up to the first one of
// a platform above 4 or pointing outside the string storage.
std::optional<std::string> family_name_from_name_table(std::string_view table);

}  // namespace qv::caption_burn
