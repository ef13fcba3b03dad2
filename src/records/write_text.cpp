#include "records/write_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace qv::records {

namespace {

// How many bytes each byte becomes inside the quotes: 1 as it is, 2 for a short escape, 6 for \u00xx.
constexpr std::array<std::uint8_t, 256> kEscapedWidth = [] {
    std::array<std::uint8_t, 256> widths{};
    for (auto& width : widths) width = 1;
    for (int c = 0; c < 0x20; ++c) widths[c] = 6;
    for (unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) widths[c] = 2;
    return widths;
}();

// The first byte at or after `from` that needs an escape, or the text's size. Words of eight bytes
// with no byte below 0x20, no quote and no backslash are skipped whole.
std::size_t next_special(std::string_view text, std::size_t from) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto has_zero_byte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    while (from + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + from, 8);
        const std::uint64_t hit = ((word - ones * 0x20) & ~word & highs) |
                                  has_zero_byte(word ^ (ones * '"')) | has_zero_byte(word ^ (ones * '\\'));
        if (hit) break;
        from += 8;
    }
    while (from < text.size() && kEscapedWidth[static_cast<unsigned char>(text[from])] == 1) ++from;
    return from;
}

}  // namespace

// As nlohmann's serializer escapes with ensure_ascii off: the short escapes, \u00xx (lower-case) for the
// other control characters, everything else as it is. Text that is not UTF-8 goes through the
// serializer itself, for its exact replacement of the bad bytes.
void TextOut::string(std::string_view text) {
    if (!is_valid_utf8(text)) {
        m_text += dump_compact(Json(std::string(text)));
        return;
    }
    // One pass to size the text, one to fill it, both skipping eight plain bytes at a time: large texts
    // (an event's payload) are escaped in place.
    std::size_t size = text.size() + 2;
    for (std::size_t at = next_special(text, 0); at < text.size(); at = next_special(text, at + 1))
        size += kEscapedWidth[static_cast<unsigned char>(text[at])] - 1u;
    const std::size_t start = m_text.size();
    m_text.resize(start + size);
    char* out = m_text.data() + start;
    *out++ = '"';
    std::size_t run = 0;
    for (std::size_t at = next_special(text, 0); at < text.size(); at = next_special(text, at + 1)) {
        std::memcpy(out, text.data() + run, at - run);
        out += at - run;
        run = at + 1;
        const char c = text[at];
        *out++ = '\\';
        switch (c) {
            case '"':
            case '\\':
                *out++ = c;
                break;
            case '\b':
                *out++ = 'b';
                break;
            case '\f':
                *out++ = 'f';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            default: {
                constexpr char hex[] = "0123456789abcdef";
                const auto byte = static_cast<unsigned char>(c);
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hex[byte >> 4];
                *out++ = hex[byte & 0xF];
            }
        }
    }
    std::memcpy(out, text.data() + run, text.size() - run);
    out += text.size() - run;
    *out = '"';
}

// nlohmann's own shortest form ("1.0", "1e+20"), so the text matches the tree's dump.
void TextOut::number(double value) {
    char buffer[64];
    char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, end);
}

void TextOut::number(std::int64_t value) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    m_text.append(buffer, end);
}

void TextOut::number(std::uint64_t value) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    m_text.append(buffer, end);
}

void TextOut::json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object:
            open('{');
            for (const auto& [key, element] : *value.get_ptr<const Json::object_t*>()) {
                this->key(key);
                json(element);
            }
            close('}');
            return;
        case Json::value_t::array:
            open('[');
            for (const auto& element : *value.get_ptr<const Json::array_t*>()) {
                item();
                json(element);
            }
            close(']');
            return;
        case Json::value_t::string:
            string(*value.get_ptr<const std::string*>());
            return;
        case Json::value_t::boolean:
            raw(value.get<bool>() ? "true" : "false");
            return;
        case Json::value_t::number_integer:
            number(value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            number(value.get<std::uint64_t>());
            return;
        case Json::value_t::null:
            raw("null");
            return;
        case Json::value_t::number_float: {
            const double x = value.get<double>();
            if (std::isfinite(x))
                number(x);
            else
                raw("null");
            return;
        }
        default:
            // Binary values and the discarded marker: the serializer's own text.
            m_text += dump_compact(value);
            return;
    }
}

}  // namespace qv::records
