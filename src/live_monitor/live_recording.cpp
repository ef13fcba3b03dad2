/*
 * Builds the request that records a live channel, and recognises a running recording as belonging
 * to a channel. For the match both sides are reduced to a platform word and a lower-case handle,
 * one from the channel's fields and the other from the recording's source address. The words given
 * by platform_of_host must therefore stay equal to those of platform_word, or no recording would
 * match.
 */
#include "live_monitor/live_recording.h"

#include <ctime>

#include "base/ascii.h"
#include "base/unicode_text.h"
#include "base/utf8.h"
#include "sites/web_address.h"

namespace qv::live_monitor {

namespace {

constexpr std::string_view kYoutubeShortDomain = "youtu.be";
constexpr std::string_view kKickWebDomain = "kick.com";

// The channel's own list, or its chat key alone when that is empty; nothing when the switch is off.
std::vector<std::string> channels_for(bool on, const std::vector<std::string>& listed,
                                      const std::string& key) {
    // The switch is tested first, so a filled list has no effect while it is off.
    if (!on) return {};
    if (listed.empty()) return {key};
    return listed;
}

// Pages of a channel that come after its handle, or stand where a handle could be.
bool is_channel_page(std::string_view piece) {
    const std::string lower = ascii_lowercase(piece);
    return lower == "live" || lower == "streams" || lower == "featured" || lower == "videos";
}

std::optional<std::string> platform_of_host(std::string_view host) {
    if (host.find(sites::kTwitchWebHost) != std::string_view::npos) return "twitch";
    if (host.find(sites::kYoutubeMainDomain) != std::string_view::npos ||
        host.find(kYoutubeShortDomain) != std::string_view::npos)
        return "youtube";
    if (host.find(kKickWebDomain) != std::string_view::npos) return "kick";
    return std::nullopt;
}

}  // namespace

std::string chat_key(const MonitoredChannel& channel) {
    return std::string(platform_word(channel.platform)) + ":" + unicode_lowercase(channel.handle);
}

std::string live_recording_title(std::string_view label, std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    // localtime_r fills this local struct instead of the static one that localtime shares between
    // threads.
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // Only numeric fields: the same under every locale.
    char stamp[32] = {};
    // The stamp takes 16 characters for a four-digit year, as in "2024-05-01 18:30", and fits the
    // buffer with its terminator.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
    return std::string(label) + " live " + stamp;
}

recording::RecordingRequest live_recording_request(const MonitoredChannel& channel,
                                                   std::chrono::system_clock::time_point when) {
    // One key serves as the fallback for all three lists. For "SomeStreamer" on Twitch with clip
    // commands on and no clip channels, clip_channels becomes {"twitch:somestreamer"}; with
    // record_chat off, chat_channels stays empty.
    const std::string key = chat_key(channel);
    return recording::RecordingRequest{
        .url = channel.url,
        .title = live_recording_title(channel.label, when),
        .clip_channels = channels_for(channel.clip_commands, channel.clip_channels, key),
        .mark_channels = channels_for(channel.mark_commands, channel.mark_channels, key),
        .chat_channels = channels_for(channel.record_chat, channel.chat_channels, key),
        .max_height = channel.max_height,
        .extract_automation_id = channel.extract_automation_id,
        .end_automation_id = channel.end_automation_id,
    };
}

std::optional<RecordedChannel> recorded_channel_of(std::string_view source_url) {
    // Lower case is applied to the whole address before the split, so host, page names and handle
    // all compare without regard to case. The pieces are views into this string, which is why the
    // handle is copied into the result.
    std::string address = unicode_lowercase(trim_white_space(source_url));
    std::string_view rest = address;
    if (rest.starts_with("https://"))
        rest.remove_prefix(8);
    else if (rest.starts_with("http://"))
        rest.remove_prefix(7);

    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at <= rest.size();) {
        const std::size_t end = std::min(rest.find('/', at), rest.size());
        if (end > at) pieces.push_back(rest.substr(at, end - at));
        at = end + 1;
    }
    // A host and at least one path piece are needed; an address without a path names no channel.
    if (pieces.size() < 2) return std::nullopt;
    auto platform = platform_of_host(pieces.front());
    if (!platform) return std::nullopt;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        std::string_view handle = pieces[i];
        while (handle.starts_with('@')) handle.remove_prefix(1);
        if (!handle.empty() && !is_channel_page(handle))
            return RecordedChannel{.platform = *platform, .handle = std::string(handle)};
    }
    return std::nullopt;
}

std::optional<std::string> running_recording_of(const MonitoredChannel& channel,
                                                const std::vector<library::LibraryItem>& items) {
    const std::string_view platform = platform_word(channel.platform);
    // Must use the same lower-casing as recorded_channel_of, since the two handles are compared
    // exactly.
    const std::string handle = unicode_lowercase(channel.handle);
    for (const auto& item : items) {
        // Skips finished items and other types, and also items without a source address, which
        // makes the dereference below valid.
        if (item.type != library::ItemType::Recording || item.status != library::ItemStatus::Processing ||
            !item.source_url)
            continue;
        auto recorded = recorded_channel_of(*item.source_url);
        if (recorded && recorded->platform == platform && recorded->handle == handle) return item.id;
    }
    return std::nullopt;
}

}  // namespace qv::live_monitor
