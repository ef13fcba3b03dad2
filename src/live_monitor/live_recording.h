#pragma once
// What a channel that goes live is recorded as, and how a recording already running is recognised as
// the channel's own (one started by hand for the same channel address).
//
//     auto request = live_recording_request(channel, std::chrono::system_clock::now());
//     if (auto id = running_recording_of(channel, library.snapshot_items())) …   // adopt it instead
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/item.h"
#include "live_monitor/channel.h"
#include "recording/mod.h"

namespace qv::live_monitor {

// The platform word, a colon and the handle in lower case: "twitch:somestreamer".
std::string chat_key(const MonitoredChannel& channel);

// "{label} live {YYYY-MM-DD HH:MM}", the time in local time.
std::string live_recording_title(std::string_view label, std::chrono::system_clock::time_point when);

// The recording of the channel started at `when`: its address, title, chat lists (the channel's own
// list, or its chat key alone when that list is empty; none when the switch is off) and settings.
recording::RecordingRequest live_recording_request(const MonitoredChannel& channel,
                                                   std::chrono::system_clock::time_point when);

struct RecordedChannel {
    std::string platform;  // "twitch", "youtube" or "kick"
    std::string handle;    // lower case, without leading "@"
};

// The channel a recording's source address points at, or none when it names no channel of the three
// platforms.
std::optional<RecordedChannel> recorded_channel_of(std::string_view source_url);

// The id of the first running recording of the channel in library order.
std::optional<std::string> running_recording_of(const MonitoredChannel& channel,
                                                const std::vector<library::LibraryItem>& items);

}  // namespace qv::live_monitor
