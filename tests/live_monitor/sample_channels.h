/*
 * Builds two fixed channels that a test can write to disk and compare with the golden file in both
 * directions. A value or the order changed here must be changed in that file too, because the
 * comparison is byte for byte.
 */
#pragma once
// The channels of the golden "live_monitor.json": one with every field away from its default, one
// with nothing but what an add sets.
#include <vector>

#include "live_monitor/channel.h"

namespace qv::live_monitor {

inline std::vector<MonitoredChannel> golden_channels() {
    MonitoredChannel full;
    full.id = "0b7c6a52-4f0e-4d7e-9a55-3c1d2e8f9a01";
    full.platform = ChannelPlatform::Twitch;
    full.handle = "Streamer";
    full.url = "https://www.twitch.tv/Streamer";
    full.label = "Noite de jogos";
    full.enabled = false;
    full.status = ChannelStatus::Recording;
    full.last_checked_at = 1765000000;
    full.last_error = "yt-dlp probe timeout";
    full.active_recording_id = "5d1f2c3b-6a7e-4b8c-9d0e-1f2a3b4c5d6e";
    full.record_chat = true;
    full.chat_channels = {"twitch:streamer", "kick:outro"};
    full.clip_commands = false;
    full.clip_channels = {"twitch:streamer"};
    full.max_height = 720;
    full.extract_automation_id = "auto-1";
    full.end_automation_id = "auto-2";
    // The '?', '=' and '&' have to reach the file unescaped.
    full.avatar_url = "https://cdn.example/p.png?a=1&b=2";
    full.avatar_checked_at = 1765000123;

    MonitoredChannel minimal;
    minimal.id = "9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4";
    minimal.platform = ChannelPlatform::Kick;
    minimal.handle = "ção";
    // The handle keeps its accents while the address holds their UTF-8 bytes percent-encoded: ç is
    // C3 A7 and ã is C3 A3.
    minimal.url = "https://kick.com/%C3%A7%C3%A3o";
    minimal.label = "ção";
    return {full, minimal};
}

}  // namespace qv::live_monitor
