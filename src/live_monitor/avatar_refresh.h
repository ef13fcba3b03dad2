#pragma once
// Keeping a channel's picture: a lookup on its platform whose outcome (the address when one was found,
// the time of the lookup always) is written into the list, saved and announced.
#include <chrono>
#include <memory>
#include <string>

#include "channel_avatar/channel_avatar.h"
#include "live_monitor/channel.h"
#include "live_monitor/live_monitor_state.h"

namespace qv::live_monitor {

// The lookup itself, on the calling thread. A channel removed meanwhile is left gone: nothing is
// stored, saved or sent. A failed write is not reported; the event goes out regardless.
void fetch_channel_avatar(ChannelList& list, const std::string& channel_id, ChannelPlatform platform,
                          const std::string& handle,
                          std::chrono::milliseconds limit = channel_avatar::kAvatarRequestLimit);

// Starts the lookup for the channel as a detached task; nobody waits for it.
void spawn_avatar_refresh(std::shared_ptr<ChannelList> list, const MonitoredChannel& channel);

}  // namespace qv::live_monitor
