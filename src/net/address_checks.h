#pragma once
// Checks on addresses that come from outside (playlists, pages, the interface): parsing an absolute
// address into its parts, the plain byte range a Range header may carry, and which dialled addresses
// lie on the public internet.
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace qv::net {

// An absolute address as its parts and its normalised form.
struct AbsoluteAddress {
    std::string scheme;  // lower case
    std::string host;    // lower case, without brackets; empty when the address has none
    std::string normalized;
    bool has_userinfo = false;  // a user name or password stands before the host
    int port = 0;               // the written port, else the scheme's default (0 when unknown)
};
std::optional<AbsoluteAddress> parse_absolute_address(std::string_view text);

// Whether `range` is "bytes=N-M": two decimal numbers of at most 19 digits, the first not above the second.
bool is_plain_byte_range(std::string_view range);

// Whether `host` is written as an IPv4 or IPv6 address rather than a name.
bool is_ip_literal(std::string_view host);

// Addresses on the public internet only: loopback, private, link-local, CGNAT (100.64/10) and
// unspecified addresses are refused, IPv4-mapped IPv6 judged as the IPv4 address it carries.
bool is_public_address(const struct sockaddr* address);

// Loopback addresses only (127/8, ::1 and IPv4-mapped loopback): for stand-ins on this machine.
bool is_loopback_address(const struct sockaddr* address);

}  // namespace qv::net
