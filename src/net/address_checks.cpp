/*
 * Judges addresses without contacting anything. Text is split by libcurl's URL parser, Range
 * values are read as plain digits, and dialled addresses are tested as numbers against fixed
 * network blocks. The IPv4 rules also serve IPv6, because a mapped address is unpacked and judged
 * as the IPv4 address inside it. Input that cannot be read gives nothing or false, so a null or
 * non-IP socket address counts as neither public nor loopback.
 */
#include "net/address_checks.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/ascii.h"

namespace qv::net {

namespace {

struct UrlFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// Nineteen digits is the longest run that cannot overflow: 9999999999999999999 still fits in 64
// unsigned bits, while twenty digits may not. That is why the result of from_chars needs no check.
std::optional<std::uint64_t> decimal(std::string_view digits) {
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

bool in_ipv4_block(std::uint32_t host_order, std::uint32_t network, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (host_order & mask) == network;
}

bool is_public_ipv4(std::uint32_t host_order) {
    const auto in = [host_order](std::uint32_t network, int bits) {
        return in_ipv4_block(host_order, network, bits);
    };
    return !(in(0x00000000, 8)        // unspecified, "this network"
             || in(0x0A000000, 8)     // 10/8
             || in(0x64400000, 10)    // 100.64/10, carrier-grade NAT
             || in(0x7F000000, 8)     // loopback
             || in(0xA9FE0000, 16)    // link-local
             || in(0xAC100000, 12)    // 172.16/12
             || in(0xC0A80000, 16));  // 192.168/16
}

// The IPv4 address an IPv4-mapped IPv6 address carries.
std::optional<std::uint32_t> mapped_ipv4(const in6_addr& address) {
    const unsigned char* b = address.s6_addr;
    static constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(b, kMappedPrefix, 12) != 0) return std::nullopt;
    // The bytes are in network order, so the first becomes the highest and the result is in host
    // order, as in_ipv4_block expects.
    return (std::uint32_t(b[12]) << 24) | (std::uint32_t(b[13]) << 16) | (std::uint32_t(b[14]) << 8) | b[15];
}

bool is_public_ipv6(const in6_addr& address) {
    if (auto v4 = mapped_ipv4(address)) return is_public_ipv4(*v4);
    const unsigned char* b = address.s6_addr;
    static constexpr unsigned char kZero[15] = {};
    if (std::memcmp(b, kZero, 15) == 0) return false;         // :: and ::1
    if ((b[0] & 0xFE) == 0xFC) return false;                  // fc00::/7, unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // fe80::/10, link-local
    return true;
}

}  // namespace

std::optional<AbsoluteAddress> parse_absolute_address(std::string_view text) {
    std::unique_ptr<CURLU, UrlFree> handle(curl_url());
    if (!handle) return std::nullopt;
    // The flag accepts schemes libcurl cannot transfer; a text with no scheme still fails, since
    // no guessing is asked for.
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK)
        return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags = 0) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK || value == nullptr)
            return std::nullopt;
        std::string out = value;
        curl_free(value);
        return out;
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto normalized = part(CURLUPART_URL);
    if (!scheme || !normalized) return std::nullopt;
    std::string host = ascii_lowercase(part(CURLUPART_HOST).value_or(""));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    AbsoluteAddress address{ascii_lowercase(*scheme), std::move(host), std::move(*normalized)};
    address.has_userinfo = part(CURLUPART_USER).has_value() || part(CURLUPART_PASSWORD).has_value();
    // For a scheme whose default port libcurl does not know, this gives nothing and the port stays
    // 0.
    if (auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
        if (auto value = decimal(*port); value && *value <= 65535) address.port = int(*value);
    }
    return address;
}

bool is_plain_byte_range(std::string_view range) {
    constexpr std::string_view kUnit = "bytes=";
    if (!range.starts_with(kUnit)) return false;
    range.remove_prefix(kUnit.size());
    auto dash = range.find('-');
    if (dash == std::string_view::npos) return false;
    // An open end such as "bytes=500-" or "bytes=-500" fails because decimal refuses an empty
    // text, and a list such as "bytes=0-1,5-9" fails on its comma.
    auto first = decimal(range.substr(0, dash));
    auto last = decimal(range.substr(dash + 1));
    return first && last && *first <= *last;
}

bool is_ip_literal(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string text(host);
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return true;
    // Resolvers also read shortened and hexadecimal IPv4 forms ("127.1", "0x7f.1", "2130706433"); no
    // name on the public internet ends in a numeric label.
    std::string_view last = host;
    // One closing dot marks a full name, so "127.1." is judged by its label "1".
    if (last.ends_with('.')) last.remove_suffix(1);
    if (auto dot = last.rfind('.'); dot != std::string_view::npos) last.remove_prefix(dot + 1);
    if (last.empty()) return false;
    if (last.size() > 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) return true;
    return last.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_public_address(const struct sockaddr* address) {
    if (address == nullptr) return false;
    if (address->sa_family == AF_INET)
        return is_public_ipv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family == AF_INET6)
        return is_public_ipv6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return false;
}

bool is_loopback_address(const struct sockaddr* address) {
    if (address == nullptr) return false;
    if (address->sa_family == AF_INET)
        return in_ipv4_block(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr),
                             0x7F000000, 8);
    if (address->sa_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (auto v4 = mapped_ipv4(v6)) return in_ipv4_block(*v4, 0x7F000000, 8);
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

}  // namespace qv::net
