/*
 * Looks up a channel's picture over HTTP and writes the outcome into the shared channel list. The
 * slow lookup runs first, without the list's lock; change_channels then takes the lock for the
 * short update, which finds the channel again by id because the list may have changed in between.
 */
#include "live_monitor/avatar_refresh.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "runtime/worker_pool.h"

namespace qv::live_monitor {

namespace {

std::optional<std::string> look_up_avatar(ChannelPlatform platform, const std::string& handle,
                                          std::chrono::milliseconds limit) {
    // A blank handle counts as a lookup without a result: no client is built, and the caller still
    // stamps the time.
    if (trim_white_space(handle).empty()) return std::nullopt;
    const auto client = channel_avatar::avatar_http_client(limit);
    switch (platform) {
        case ChannelPlatform::Twitch:
            return channel_avatar::find_twitch_avatar(client, handle);
        case ChannelPlatform::Youtube:
            return channel_avatar::find_youtube_avatar(client, handle);
        case ChannelPlatform::Kick:
            return channel_avatar::find_kick_avatar(client, handle);
    }
    return std::nullopt;
}

}  // namespace

void fetch_channel_avatar(ChannelList& list, const std::string& channel_id, ChannelPlatform platform,
                          const std::string& handle, std::chrono::milliseconds limit) {
    const auto address = look_up_avatar(platform, handle, limit);
    (void)change_channels(
        list, SaveFailure::Ignored, [&](std::vector<MonitoredChannel>& channels) -> Result<Json> {
            auto found = std::find_if(channels.begin(), channels.end(), [&](const MonitoredChannel& channel) {
                return channel.id == channel_id;
            });
            // The error makes change_channels return before its save and its event.
            if (found == channels.end()) return error("channel gone");
            found->avatar_checked_at = now_epoch_seconds();
            // A lookup that found nothing keeps the earlier address and moves only the time stamp.
            if (address) found->avatar_url = *address;
            return Json(nullptr);
        });
}

void spawn_avatar_refresh(std::shared_ptr<ChannelList> list, const MonitoredChannel& channel) {
    // The task holds a share of the list and its own copies of the fields, since the channel
    // reference may no longer be valid when it runs.
    runtime::spawn([list = std::move(list), id = channel.id, platform = channel.platform,
                    handle = channel.handle] { fetch_channel_avatar(*list, id, platform, handle); });
}

}  // namespace qv::live_monitor
