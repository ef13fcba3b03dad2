/*
 * Turns raw text into pieces that can go into a URL or a form body, and HTTP status codes into
 * readable text. The three encoders work byte by byte and write each byte outside their allowed
 * set as % and two upper-case hex digits, so UTF-8 text comes out as plain ASCII. They differ in
 * which bytes pass and in how they treat a space or an existing escape. The functions share no
 * mutable state and can be called in any order.
 */
#include "net/url_text.h"

namespace qv::net {

namespace {

// Explicit ASCII ranges keep the answer independent of the C locale, and bytes from 0x80 up are
// always refused.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

struct Reason {
    long status;
    std::string_view text;
};

constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// The views point at string literals, so they stay valid for the whole run. An unlisted status
// gives an empty view.
std::string_view reason_phrase(long status) {
    for (const auto& reason : kReasons)
        if (reason.status == status) return reason.text;
    return {};
}

}  // namespace

// Suits a single component, not a whole address: / becomes %2F. An existing % becomes %25, so
// encoding twice changes the text again.
std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: a negative char shifted right would index outside kHex. Byte 0xC3
    // gives 12 and 3, hence %C3.
    for (unsigned char c : text) {
        if (is_unreserved(c)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string percent_encode_keeping_escapes(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto is_hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only the % is copied here; its two hex digits pass as unreserved in the next rounds,
        // keeping their case. A % without two hex digits after it is escaped, so "a%2f %" becomes
        // "a%2f%20%25".
        if (is_unreserved(c) ||
            (c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]))) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// Keeps the order of the pairs and any duplicate names. The pairs {q, "a b+c"} and {x, ""} give
// "q=a+b%2Bc&x=".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    const auto append = [&](std::string_view text) {
        for (unsigned char c : text) {
            // Unlike is_unreserved, this set lets * through and escapes ~ as %7E.
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                c == '-' || c == '.' || c == '_') {
                out += char(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 0x0F];
            }
        }
    };
    for (const auto& [name, value] : pairs) {
        // Every pair writes at least its =, so out is empty only before the first one, even when
        // names are empty.
        if (!out.empty()) out += '&';
        append(name);
        out += '=';
        append(value);
    }
    return out;
}

// 404 gives "404 Not Found"; an unlisted 299 gives just "299", with no trailing space.
std::string status_with_reason(long status) {
    std::string text = std::to_string(status);
    std::string_view reason = reason_phrase(status);
    if (!reason.empty()) text.append(" ").append(reason);
    return text;
}

}  // namespace qv::net
