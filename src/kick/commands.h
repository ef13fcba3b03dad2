#pragma once
// The command rows of Kick playback: the live playlist, a clip's or broadcast's playlist, and the
// bounded fetch of delivery-network media.
#include <vector>

#include "kick/playback.h"
#include "shell/command.h"

namespace qv::kick {

// "resolve_kick_live_url" and "kick_media_fetch"; "resolve_kick_media_url" too when `resolve_stream`
// (the yt-dlp side's stream address of a page) is given, since pages without a playlist fall back to it.
std::vector<CommandDef> kick_commands(StreamUrlResolver resolve_stream = {});

}  // namespace qv::kick
