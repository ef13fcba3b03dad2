/*
 * Answers the commands that read and edit the followed channels. Reading serialises a copy of the
 * list, while an edit hands a lambda to change_channels, which runs it under the list's lock, then
 * saves and announces. Nothing rolls a change back, so the lambdas refuse before they touch the
 * list. Adding a channel also starts a picture lookup, once the new entry is in the list and
 * saved.
 */
#include "live_monitor/commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "live_monitor/avatar_refresh.h"
#include "live_monitor/live_monitor_state.h"

namespace qv::live_monitor {

namespace {

constexpr const char* kNotFoundText = "Canal não encontrado.";
constexpr const char* kAlreadyListedText = "Esse canal já está na lista.";

// Holds the arguments of the add command until they are copied into a new channel. The initial
// values equal those of MonitoredChannel, so a default changed in one place needs the same change
// in the other.
struct AddArgs {
    ChannelPlatform platform{};
    std::string input;
    std::optional<std::string> label;
    bool record_chat = false;
    bool clip_commands = true;
    bool mark_commands = true;
    std::optional<std::uint32_t> max_height;
};

// The settings are a full set, not a patch: the update writes each of them, so a caller also sends
// the ones that stay the same.
struct UpdateArgs {
    std::string id;
    ChannelSettings settings;
};

struct IdArgs {
    std::string id;
};

// The sizes are compared first because std::equal reads as many characters of b as a has. Only
// ASCII letters are folded: "Abc" equals "aBC", while other characters must match byte for byte.
bool same_ascii_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// The label the user gave, trimmed, or the handle when nothing is left of it.
std::string label_or_handle(const std::optional<std::string>& label, const std::string& handle) {
    // An absent label and one made only of white space both end up empty here, so both give the
    // handle.
    std::string trimmed = label ? trim_white_space(*label) : std::string();
    return trimmed.empty() ? handle : trimmed;
}

// Returns a pointer into the vector, or null for an unknown id. It is valid only while the caller
// holds the list's lock and until channels are added or removed.
MonitoredChannel* find_channel(std::vector<MonitoredChannel>& channels, const std::string& id) {
    auto found = std::find_if(channels.begin(), channels.end(),
                              [&](const MonitoredChannel& channel) { return channel.id == id; });
    return found == channels.end() ? nullptr : &*found;
}

Result<Json> get_live_monitor(CommandContext& context) {
    // The lock is held only while the copy is made; the JSON is built from the copy afterwards.
    return records::write_json(context.state<LiveMonitorState>().channel_copies());
}

Result<Json> add_monitored_channel(CommandContext& context, const AddArgs& args) {
    // Refused input returns here, before the list is locked or changed.
    const std::string handle = TRY(handle_from_input(args.input));
    MonitoredChannel channel;
    channel.platform = args.platform;
    channel.handle = handle;
    channel.url = channel_page_url(args.platform, handle);
    channel.label = label_or_handle(args.label, handle);
    channel.record_chat = args.record_chat;
    channel.clip_commands = args.clip_commands;
    channel.mark_commands = args.mark_commands;
    channel.max_height = args.max_height;

    auto list = context.state<LiveMonitorState>().channels;
    // The duplicate check and the append share one hold of the lock, so two adds of the same
    // channel at once cannot both pass. A failed save returns from the command here, and no lookup
    // is started.
    TRY(change_channels(
        *list, SaveFailure::Refuses, [&](std::vector<MonitoredChannel>& channels) -> Result<Json> {
            // The platform is part of the identity: the same handle on Twitch and on Kick makes
            // two channels, while "Abc" and "abc" on one platform are duplicates.
            for (const auto& listed : channels)
                if (listed.platform == channel.platform && same_ascii_text(listed.handle, channel.handle))
                    return error(kAlreadyListedText);
            // The id goes into the captured local before the copy is pushed, because the lookup
            // and the answer below use that local and need the same id.
            channel.id = new_uuid_v4();
            channels.push_back(channel);
            return Json(nullptr);
        }));
    // The lookup finds its channel by id, so it may start only after the entry is in the list. The
    // answer is built from the local copy, whose avatar_url is still empty; a picture found later
    // reaches listeners through the change event.
    spawn_avatar_refresh(list, channel);
    return records::write_json(channel);
}

Result<Json> update_monitored_channel(CommandContext& context, const UpdateArgs& args) {
    auto& list = *context.state<LiveMonitorState>().channels;
    return change_channels(list, SaveFailure::Refuses,
                           [&](std::vector<MonitoredChannel>& channels) -> Result<Json> {
                               MonitoredChannel* channel = find_channel(channels, args.id);
                               if (channel == nullptr) return error(kNotFoundText);
                               const ChannelSettings& settings = args.settings;
                               // A blank label falls back to the handle, not to the previous
                               // label. Id, platform, handle, address, switch, status and picture
                               // are not touched by an update.
                               channel->label = label_or_handle(settings.label, channel->handle);
                               channel->record_chat = settings.record_chat;
                               channel->chat_channels = settings.chat_channels;
                               channel->clip_commands = settings.clip_commands;
                               channel->mark_commands = settings.mark_commands;
                               channel->clip_channels = settings.clip_channels;
                               channel->mark_channels = settings.mark_channels;
                               // Empty optionals are copied as well, which is how a height limit
                               // or an automation is cleared.
                               channel->max_height = settings.max_height;
                               channel->extract_automation_id = settings.extract_automation_id;
                               channel->end_automation_id = settings.end_automation_id;
                               // Serialised inside the lambda, while the lock keeps the pointer
                               // valid; change_channels passes the result on as the command's
                               // answer.
                               return records::write_json(*channel);
                           });
}

Result<Json> remove_monitored_channel(CommandContext& context, const IdArgs& args) {
    auto& list = *context.state<LiveMonitorState>().channels;
    return change_channels(
        list, SaveFailure::Refuses, [&](std::vector<MonitoredChannel>& channels) -> Result<Json> {
            // A count of 0 means that nothing was erased, so the refusal leaves the list as it
            // was.
            if (std::erase_if(channels,
                              [&](const MonitoredChannel& channel) { return channel.id == args.id; }) == 0)
                return error(kNotFoundText);
            return Json(nullptr);
        });
}

Result<Json> toggle_monitored_channel(CommandContext& context, const IdArgs& args) {
    auto& list = *context.state<LiveMonitorState>().channels;
    return change_channels(list, SaveFailure::Refuses,
                           [&](std::vector<MonitoredChannel>& channels) -> Result<Json> {
                               MonitoredChannel* channel = find_channel(channels, args.id);
                               if (channel == nullptr) return error(kNotFoundText);
                               // Switching off turns Offline, Online and Error into Unknown, since
                               // those are results of checks. Switching on leaves the status as it
                               // stands.
                               channel->enabled = !channel->enabled;
                               // A running recording goes on whatever the switch says, so its status stays
                               // visible.
                               if (!channel->enabled && channel->status != ChannelStatus::Recording)
                                   channel->status = ChannelStatus::Unknown;
                               return Json(nullptr);
                           });
}

}  // namespace

// Ties each command name to its handler and each argument name to a field of the handler's
// argument struct. The handlers stay private to this source, so this table is the way to reach
// them.
std::vector<CommandDef> live_monitor_commands() {
    return {
        command("get_live_monitor", CommandKind::Sync, get_live_monitor),
        command<AddArgs>(
            "add_monitored_channel", CommandKind::Sync, add_monitored_channel,
            arg("platform", &AddArgs::platform), arg("input", &AddArgs::input), arg("label", &AddArgs::label),
            arg("recordChat", &AddArgs::record_chat), arg("clipCommands", &AddArgs::clip_commands),
            arg("markCommands", &AddArgs::mark_commands), arg("maxHeight", &AddArgs::max_height)),
        command<UpdateArgs>("update_monitored_channel", CommandKind::Sync, update_monitored_channel,
                            arg("id", &UpdateArgs::id), arg("settings", &UpdateArgs::settings)),
        command<IdArgs>("remove_monitored_channel", CommandKind::Sync, remove_monitored_channel,
                        arg("id", &IdArgs::id)),
        command<IdArgs>("toggle_monitored_channel", CommandKind::Sync, toggle_monitored_channel,
                        arg("id", &IdArgs::id)),
    };
}

}  // namespace qv::live_monitor
