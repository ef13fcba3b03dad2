#pragma once
// The most viewed clips of a Kick channel, from Kick's web API, page by page.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "clips/channel_clip.h"
#include "kick/hosts.h"

namespace qv::clips {

// "day", "week" and "month" stay; anything else is "all".
std::string_view kick_time_filter(std::string_view period);

// https://<web host>/api/v2/channels/<channel>/clips?sort=view&time=<filter>[&cursor=<cursor>]
std::string kick_clips_api_url(std::string_view channel, std::string_view period,
                               const std::optional<std::string>& cursor,
                               const kick::KickHosts& hosts = kick::kick_hosts());

// One clip object of the API as a clip of `channel`; none without an "id" text.
std::optional<ChannelClip> map_kick_clip(std::string_view channel, const Json& clip,
                                         const kick::KickHosts& hosts = kick::kick_hosts());

// The API's answer as a page; the next cursor only when at least one clip came out of it.
ChannelClipPage kick_clips_from_answer(std::string_view channel, const Json& answer,
                                       const kick::KickHosts& hosts = kick::kick_hosts());

Result<ChannelClipPage> fetch_kick_channel_clips(std::string_view channel, std::string_view period,
                                                 const std::optional<std::string>& cursor,
                                                 const kick::KickHosts& hosts = kick::kick_hosts());

}  // namespace qv::clips
