#pragma once
// A followed channel as "live_monitor.json", the commands and "live-monitor://changed" write it: 21
// keys in a fixed order, every one always written (an empty optional as null).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace qv::live_monitor {

// The word is also the platform of chat keys and of running recordings.
enum class ChannelPlatform { Twitch, Youtube, Kick };
constexpr auto json_enum(ChannelPlatform) {
    return records::enum_names<ChannelPlatform>("ChannelPlatform", "twitch", "youtube", "kick")
        .also_unit_objects();
}

enum class ChannelStatus { Unknown, Offline, Online, Recording, Error };
constexpr auto json_enum(ChannelStatus) {
    return records::enum_names<ChannelStatus>("ChannelStatus", "unknown", "offline", "online", "recording",
                                              "error")
        .also_unit_objects();
}

std::string_view platform_word(ChannelPlatform platform);

struct MonitoredChannel {
    std::string id;
    ChannelPlatform platform{};
    std::string handle;
    std::string url;
    std::string label;
    bool enabled = true;
    ChannelStatus status = ChannelStatus::Unknown;
    std::optional<std::int64_t> last_checked_at;  // whole seconds since the epoch
    std::optional<std::string> last_error;
    std::optional<std::string> active_recording_id;
    bool record_chat = false;
    std::vector<std::string> chat_channels;
    bool clip_commands = true;
    bool mark_commands = true;
    std::vector<std::string> clip_channels;
    std::vector<std::string> mark_channels;
    std::optional<std::uint32_t> max_height;
    std::optional<std::string> extract_automation_id;
    std::optional<std::string> end_automation_id;
    std::optional<std::string> avatar_url;
    std::optional<std::int64_t> avatar_checked_at;  // whole seconds since the epoch

    bool operator==(const MonitoredChannel&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using M = MonitoredChannel;
        return records::record<M>(
            "MonitoredChannel", field("id", &M::id).required(), field("platform", &M::platform).required(),
            field("handle", &M::handle).required(), field("url", &M::url).required(),
            field("label", &M::label).required(), field("enabled", &M::enabled).required(),
            field("status", &M::status), field("lastCheckedAt", &M::last_checked_at),
            field("lastError", &M::last_error), field("activeRecordingId", &M::active_recording_id),
            field("recordChat", &M::record_chat), field("chatChannels", &M::chat_channels),
            field("clipCommands", &M::clip_commands), field("markCommands", &M::mark_commands),
            field("clipChannels", &M::clip_channels), field("markChannels", &M::mark_channels),
            field("maxHeight", &M::max_height), field("extractAutomationId", &M::extract_automation_id),
            field("endAutomationId", &M::end_automation_id), field("avatarUrl", &M::avatar_url),
            field("avatarCheckedAt", &M::avatar_checked_at));
    }
};

// The settings the user edits on a listed channel.
struct ChannelSettings {
    std::string label;
    bool record_chat = false;
    std::vector<std::string> chat_channels;
    bool clip_commands = true;
    bool mark_commands = true;
    std::vector<std::string> clip_channels;
    std::vector<std::string> mark_channels;
    std::optional<std::uint32_t> max_height;
    std::optional<std::string> extract_automation_id;
    std::optional<std::string> end_automation_id;

    static constexpr auto json_record() {
        using records::field;
        using S = ChannelSettings;
        return records::record<S>("ChannelSettings", field("label", &S::label).required(),
                                  field("recordChat", &S::record_chat).required(),
                                  field("chatChannels", &S::chat_channels).required(),
                                  field("clipCommands", &S::clip_commands).required(),
                                  field("markCommands", &S::mark_commands).required(),
                                  field("clipChannels", &S::clip_channels).required(),
                                  field("markChannels", &S::mark_channels).required(),
                                  field("maxHeight", &S::max_height),
                                  field("extractAutomationId", &S::extract_automation_id),
                                  field("endAutomationId", &S::end_automation_id));
    }
};

// The channel's page on its platform, the handle percent-encoded as one path segment: the probe and
// the recording open it.
std::string channel_page_url(ChannelPlatform platform, std::string_view handle);

// The handle that the add command's input names (a handle, "@handle" or a channel address), or the
// text that refuses it.
Result<std::string> handle_from_input(std::string_view input);

// Now as whole seconds since the Unix epoch (UTC), the unit of both channel time stamps.
std::int64_t now_epoch_seconds();

}  // namespace qv::live_monitor
