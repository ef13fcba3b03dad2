#pragma once
// The command rows of past-broadcast chat: "fetch_twitch_vod_meta", "fetch_twitch_vod_chat_page",
// "fetch_kick_vod_meta" and "fetch_kick_vod_chat_page", each on the worker pool with a client of its own.
#include <vector>

#include "shell/command.h"
#include "vod_chat/vod_chat.h"

namespace qv::vod_chat {

std::vector<CommandDef> vod_chat_commands(VodRequestLimits limits = {});

}  // namespace qv::vod_chat
