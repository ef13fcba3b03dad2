/*
 * Checks, repairs and examines UTF-8 text. sequence_length judges the bytes at one position, and
 * the validating, repairing, trimming and searching loops step forward by the length it reports.
 * decode_at relies on that judgement and must be given a sequence already found valid.
 * Lower-casing repairs its input first, because GLib expects valid UTF-8.
 */
#include "base/utf8.h"

#include "base/unicode_text.h"

#include <glib.h>

#include <cstdint>

namespace qv {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or 0 when the bytes there are not one; `invalid_len`
// then holds how many bytes the maximal invalid subpart spans (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& invalid_len) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    invalid_len = 1;
    if (lead < 0x80) return 1;
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 could start only overlong forms, and F5 and up would pass U+10FFFF, so neither
    // counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        // Only the second byte has a narrower range: after E0 and F0 it shuts out overlong forms,
        // after ED the surrogates, after F4 anything above U+10FFFF.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        const std::uint8_t b = byte(i + k);
        const std::uint8_t min = k == 1 ? lo : 0x80;
        const std::uint8_t max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) return 0;
        // Grows only after a byte has been accepted. E2 82 41 fails at 41 with a span of 2, so one
        // replacement is written and the 41 is read again as a letter.
        invalid_len = k + 1;
    }
    return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII are the common case in tool output.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            __builtin_memcpy(&word, bytes.data() + i, 8);
            // The mask tests the top bit of eight bytes at once, so byte order does not matter;
            // memcpy allows any alignment.
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= bytes.size()) break;
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t invalid_len;
        const std::size_t n = sequence_length(bytes, i, invalid_len);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t invalid_len;
        const std::size_t n = sequence_length(bytes, i, invalid_len);
        if (n == 0) {
            out += kReplacement;
            // The span is at least 1, so the loop advances on any input.
            i += invalid_len;
        } else {
            out.append(bytes.data() + i, n);
            i += n;
        }
    }
    return out;
}

void make_utf8_lossy(std::string& text) {
    if (!is_valid_utf8(text)) text = utf8_lossy(text);
}

std::string path_text_lossy(const std::filesystem::path& path) {
    return utf8_lossy(path.native());
}

namespace {

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point of the valid sequence of `length` bytes at `at`.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t k) { return char32_t(static_cast<std::uint8_t>(text[at + k])); };
    if (length == 1) return byte(0);
    // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. C3 A9 gives 3, then 3 << 6 | 0x29 = U+00E9.
    char32_t c = byte(0) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(k) & 0x3F);
    return c;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last character that is not white space
    bool seen = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t invalid_len;
        const std::size_t n = sequence_length(text, at, invalid_len);
        const std::size_t length = n == 0 ? invalid_len : n;
        // Invalid bytes count as visible text and are kept unchanged.
        if (n == 0 || !is_white_space(decode_at(text, at, n))) {
            if (!seen) begin = at;
            seen = true;
            // Moves on with each visible character, so white space between two of them stays and
            // only the trailing run is dropped.
            end = at + length;
        }
        at += length;
    }
    return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

bool has_white_space_or_control(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t invalid_len;
        const std::size_t n = sequence_length(text, at, invalid_len);
        // Invalid bytes are passed over: a lone 85 is not reported, while C2 85, the valid form of
        // U+0085, is.
        if (n == 0) {
            at += invalid_len;
            continue;
        }
        const char32_t c = decode_at(text, at, n);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_white_space(c)) return true;
        at += n;
    }
    return false;
}

std::string unicode_lowercase(std::string_view text) {
    const std::string valid = utf8_lossy(text);
    // Lower-casing can change the byte count, so GLib returns a new buffer, which must be released
    // with g_free.
    gchar* lowered = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
    std::string out = lowered != nullptr ? lowered : valid;
    g_free(lowered);
    return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // The early return guarantees that text[cut] exists. For C3 A9 and a limit of 1, byte 1 is a
    // continuation byte, so the cut moves back to 0 and the result is empty.
    std::size_t cut = max_bytes;
    // Back over continuation bytes to the start of the character that byte `max_bytes` lies in.
    while (cut > 0 && (static_cast<std::uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace qv
