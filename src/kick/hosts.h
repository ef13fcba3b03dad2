#pragma once
// Where Kick lives: its web host (pages and the web API) and the domain of its delivery network (live
// playlists and their segments). Only https addresses on these reach the network.
#include <optional>
#include <string>
#include <string_view>

#include "net/address_checks.h"

namespace qv::kick {

struct KickHosts {
    std::string web_base;      // "https://kick.com", without a trailing '/'
    std::string web_host;      // "kick.com"
    std::string media_domain;  // "live-video.net"
};

// The hosts of the service table ("kick-api", "kick-media").
KickHosts kick_hosts();

// The domain itself or any host ending in "." and the domain; `host` is lower case.
bool is_kick_media_host(std::string_view host);
bool is_kick_media_host(std::string_view host, std::string_view domain);

// The web host or one of its subdomains; `host` is lower case.
bool is_kick_web_host(std::string_view host, const KickHosts& hosts);

using net::AbsoluteAddress;
using net::parse_absolute_address;

}  // namespace qv::kick
