#pragma once
// The clips browser's listing: a channel's most viewed clips on Twitch or Kick, as JSON text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/command.h"

namespace qv::clips {

// The compact JSON of a ChannelClipPage. The channel is trimmed and loses its leading '@'s; the
// platform is "twitch" or "kick" exactly. Twitch has one page only, so its cursor is ignored.
Result<std::string> fetch_channel_clips(std::string_view platform, std::string_view channel,
                                        std::string_view period, const std::optional<std::string>& cursor);

// "fetch_channel_clips" {platform, channel, period, cursor?}
std::vector<CommandDef> clips_browser_commands();

}  // namespace qv::clips
