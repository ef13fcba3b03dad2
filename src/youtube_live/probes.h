#pragma once
// Questions about channels and videos answered from the platform's public pages: is a channel live and
// with which video, can a video be recorded, which handle an address names, who published a video.
// Each answer is the compact JSON text the interface parses (the resolver answers the bare handle).
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::youtube_live {

// A LiveProbeResult: live (via "atalho" or "rss"), offline, blocked or unreachable.
Result<std::string> probe_live(std::string_view input);

// {"reason": "offline" | "restricted" | "unavailable" | null, "recordable": bool}; never fails.
std::string video_recordable(std::string_view input);

// The handle without "@"; from the input alone when it names one, else from the channel's page.
Result<std::string> resolve_channel(std::string_view input);

// {"author", "channelId", "handle", "isLive", "title"} of the video's owner.
Result<std::string> channel_for_video(std::string_view input);

}  // namespace qv::youtube_live
