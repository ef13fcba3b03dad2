#pragma once
// Whether uploaded bytes are a font of the kind their extension names. The web view loads these files
// and a caption burn may embed and measure them, so the header has to match the extension and the
// table directory (with the tables it lists) has to lie inside the file.
#include <string_view>

namespace qv::fonts {

// "ttf" and "otf": an sfnt header (0x00010000, "OTTO", "true" or "typ1"); "woff": "wOFF"; "woff2":
// "wOF2". Any other extension is no font.
bool is_font_of_kind(std::string_view bytes, std::string_view extension);

}  // namespace qv::fonts
