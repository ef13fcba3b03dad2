#pragma once
// Playable addresses of Kick media for the interface's player: the live playlist of a channel on the
// air, and the playlist of a clip or past broadcast from its page address.
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "kick/hosts.h"

namespace qv::kick {

// The live playlist address of a channel that is on the air.
Result<std::string> resolve_kick_live_url(std::string_view channel, const KickHosts& hosts = kick_hosts());

// The stream address the yt-dlp side finds for a page, with its own error texts.
using StreamUrlResolver = std::function<Result<std::string>(const std::string& url)>;

// The "recording_url" playlist written in a Kick page; anything else is left to `fallback`.
Result<std::string> resolve_kick_media_url(std::string_view url, const StreamUrlResolver& fallback,
                                           const KickHosts& hosts = kick_hosts());

}  // namespace qv::kick
