#pragma once
// The command rows of YouTube live reading: "yt_open_chat", "yt_poll_chat", "yt_probe_live",
// "yt_video_recordable", "yt_resolve_channel" and "yt_channel_for_video". All run on the worker pool and
// answer texts (compact JSON, or the bare handle); refusals by the platform begin "BLOCKED:".
#include <vector>

#include "shell/command.h"

namespace qv::youtube_live {

std::vector<CommandDef> youtube_live_commands();

}  // namespace qv::youtube_live
