/*
 * Reads a colour text such as "#12ab56" into one packed number with red in the high byte;
 * unreadable parts become 0, so the caller never gets an error.
 */
#include "editor/asset.h"

namespace qv::editor {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True for a byte of the form 10xxxxxx, which in UTF-8 continues the character begun before it.
bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::uint32_t parse_colour_text(std::string_view text) {
    while (text.starts_with('#')) text.remove_prefix(1);
    // Six characters, not six bytes: a letter outside ASCII counts once (and is not a digit).
    std::string_view characters[6];
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size() && count < 6;) {
        std::size_t length = 1;
        while (i + length < text.size() && is_continuation_byte(text[i + length])) ++length;
        characters[count++] = text.substr(i, length);
        i += length;
    }
    if (count < 6) return 0;
    std::uint32_t colour = 0;
    for (std::size_t pair = 0; pair < 3; ++pair) {
        const auto& high = characters[2 * pair];
        const auto& low = characters[2 * pair + 1];
        int value = 0;
        if (high.size() == 1 && low.size() == 1 && hex_digit(high[0]) >= 0 && hex_digit(low[0]) >= 0)
            value = hex_digit(high[0]) * 16 + hex_digit(low[0]);
        // "#12é456" splits into 1, 2, é, 4, 5, 6: the pair "é4" gives 0, so the result is
        // 0x120056.
        colour = (colour << 8) | static_cast<std::uint32_t>(value);
    }
    return colour;
}

}  // namespace qv::editor
