#pragma once
// "twitch_live_media" {channel}, "twitch_vod_media" {videoId} and "twitch_media_fetch" {url, range},
// all asynchronous and all over `TwitchVodState`; the fetch answers raw bytes.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/command.h"

namespace qv::twitch_vod {

// `saved_twitch_token` gives the token saved at the moment of each call, if any.
std::vector<CommandDef> twitch_vod_commands(std::function<std::optional<std::string>()> saved_twitch_token);

}  // namespace qv::twitch_vod
