#pragma once
// One playlist or media file from Kick's delivery network for the interface's player, held in memory
// and refused above 1 MiB. Redirects are followed only to the same network over https.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "kick/hosts.h"
#include "net/address_checks.h"

namespace qv::kick {

inline constexpr std::size_t kKickMediaMaxBytes = 1'048'576;

// The body's bytes. `range`, when given and not empty, must be "bytes=N-M" with N <= M and is sent as
// the Range header.
Result<std::string> kick_media_fetch(std::string_view url, const std::optional<std::string>& range,
                                     const KickHosts& hosts = kick_hosts());

using net::is_plain_byte_range;

}  // namespace qv::kick
