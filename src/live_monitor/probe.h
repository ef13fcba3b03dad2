#pragma once
// Whether a channel is live now: yt-dlp simulates a download of its page, in the tools folder, within
// a time limit. Exit status 0 is live, any other end is offline.
#include <chrono>
#include <string>

#include "base/result.h"

namespace qv::live_monitor {

inline constexpr const char* kProbeTimeoutText = "yt-dlp probe timeout";

// True when live. Errors: the tool resolver's or the tools folder's text, "falha ao executar yt-dlp: {}"
// when it cannot run, kProbeTimeoutText once the limit passed (its whole process group is killed).
Result<bool> probe_channel_live(const std::string& url, std::chrono::milliseconds limit);

}  // namespace qv::live_monitor
