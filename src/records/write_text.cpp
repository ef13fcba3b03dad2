#include "records/write_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <thread>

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

// The escape of one byte that needs one, after its backslash.
char* write_escape(char* out, char c) {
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
    return out;
}

// ASCII with nothing to escape (keys, ids, most values), eight bytes at a time.
bool plain_ascii(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto has_zero_byte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        if ((word & highs) | ((word - ones * 0x20) & ~word & highs) | has_zero_byte(word ^ (ones * '"')) |
            has_zero_byte(word ^ (ones * '\\')))
            return false;
    }
    for (; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80 || kEscapedWidth[byte] != 1) return false;
    }
    return true;
}

// As nlohmann's serializer escapes with ensure_ascii off: the short escapes, \u00xx (lower-case) for the
// other control characters, everything else as it is; no quotes around. Text that is not UTF-8 goes
// through the serializer itself, for its exact replacement of the bad bytes.
void append_escaped(std::string& into, std::string_view text) {
    if (plain_ascii(text)) {
        into.append(text);
        return;
    }
    if (!is_valid_utf8(text)) {
        const std::string quoted = dump_compact(Json(std::string(text)));
        into.append(quoted, 1, quoted.size() - 2);
        return;
    }
    if (text.size() <= 64) {  // short: one pass, plain runs copied whole
        char escaped[7] = {'\\'};
        std::size_t run = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (kEscapedWidth[static_cast<unsigned char>(text[at])] == 1) continue;
            into.append(text.data() + run, at - run);
            into.append(escaped, write_escape(escaped + 1, text[at]));
            run = at + 1;
        }
        into.append(text.data() + run, text.size() - run);
        return;
    }
    // One pass to size the text, one to fill it, both skipping eight plain bytes at a time: large texts
    // (an event's payload) are escaped in place.
    std::size_t size = text.size();
    for (std::size_t at = next_special(text, 0); at < text.size(); at = next_special(text, at + 1))
        size += kEscapedWidth[static_cast<unsigned char>(text[at])] - 1u;
    const std::size_t start = into.size();
    into.resize(start + size);
    char* out = into.data() + start;
    std::size_t run = 0;
    for (std::size_t at = next_special(text, 0); at < text.size(); at = next_special(text, at + 1)) {
        std::memcpy(out, text.data() + run, at - run);
        out += at - run;
        run = at + 1;
        *out++ = '\\';
        out = write_escape(out, text[at]);
    }
    std::memcpy(out, text.data() + run, text.size() - run);
}

}  // namespace

void TextOut::string(std::string_view text) {
    m_text += '"';
    append_escaped(m_text, text);
    m_text += '"';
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

void run_in_parts(std::size_t parts, const std::function<void(std::size_t)>& part) {
    std::vector<std::exception_ptr> failures(parts);
    const auto guarded = [&](std::size_t index) {
        try {
            part(index);
        } catch (...) {
            failures[index] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(parts > 0 ? parts - 1 : 0);
        for (std::size_t index = 1; index < parts; ++index) helpers.emplace_back(guarded, index);
        if (parts > 0) guarded(0);
    }
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

std::size_t parts_for(std::size_t amount, std::size_t amount_per_part) {
    constexpr std::size_t kMostParts = 4;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(amount / amount_per_part, 1, std::min(kMostParts, cores));
}

// Every raw line break of a pretty text stands between two tokens (texts have theirs escaped), and the
// only other spaces outside texts are the indents after them and the one after a key's colon; a key
// opens its line.
std::string compact_from_pretty(std::string_view pretty, std::size_t size_hint) {
    std::string out;
    out.reserve(size_hint != 0 ? size_hint : pretty.size());
    const char* at = pretty.data();
    const char* const end = at + pretty.size();
    const auto find = [](const char* from, const char* until, char c) {
        return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(until - from)));
    };
    while (at < end) {
        const char* line_end = find(at, end, '\n');
        if (!line_end) line_end = end;
        if (*at == '"') {
            const char* close = at + 1;
            while ((close = find(close, line_end, '"'))) {
                const char* escapes = close;
                while (escapes[-1] == '\\') --escapes;
                if ((close - escapes) % 2 == 0) break;  // not itself escaped
                ++close;
            }
            if (close && line_end - close >= 3 && close[1] == ':' && close[2] == ' ') {
                out.append(at, close + 2);
                at = close + 3;
            }
        }
        out.append(at, line_end);
        at = line_end + 1;
        while (at < end && *at == ' ') ++at;
    }
    return out;
}

}  // namespace qv::records
