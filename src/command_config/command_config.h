#pragma once
// The two chat commands of each channel (one clips, one marks), kept for the interface, which acts on
// them: "command_config.json" read at start-up, its three commands and "command-config://changed".
//
//     states.emplace<CommandConfigState>().load();
//     auto rows = command_config::command_config_commands();
//
// A channel is its platform and name compared after full Unicode lower-casing; the stored texts keep
// their case.
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/fields.h"
#include "records/store_file.h"
#include "shell/command.h"

namespace qv {

namespace command_config {

inline constexpr const char* kStoreName = "command_config.json";
inline constexpr const char* kChangedEvent = "command-config://changed";

struct CommandSpec {
    std::string command;
    std::vector<std::string> users;
    bool operator==(const CommandSpec&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<CommandSpec>("CommandSpec",                                       //
                                            field("command", &CommandSpec::command).required(),  //
                                            field("users", &CommandSpec::users))
            .objects_only();
    }
};

struct ChannelCommandConfig {
    std::string id;
    std::string platform;
    std::string channel;
    std::string url;
    CommandSpec clip;
    CommandSpec mark;
    bool operator==(const ChannelCommandConfig&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using C = ChannelCommandConfig;
        return records::record<C>("ChannelCommandConfig",                      //
                                  field("id", &C::id).required(),              //
                                  field("platform", &C::platform).required(),  //
                                  field("channel", &C::channel).required(),    //
                                  field("url", &C::url).required(),            //
                                  field("clip", &C::clip).required(),          //
                                  field("mark", &C::mark).required())
            .objects_only();
    }
};

}  // namespace command_config

struct CommandConfigState {
    CommandConfigState();

    // Start-up read; a file that does not read gives an empty list and is kept aside at the first save.
    void load();

    std::mutex mutex;
    std::vector<command_config::ChannelCommandConfig> list;
    records::StoreFile store;
};

namespace command_config {

// Replaces the entry of the same platform and channel in its place, or appends; saves and announces.
Result<std::vector<ChannelCommandConfig>> upsert_channel_config(CommandConfigState& state,
                                                                ChannelCommandConfig config);
// Removes every entry with exactly this id; saves and announces even when none had it.
Result<std::vector<ChannelCommandConfig>> remove_channel_config(CommandConfigState& state,
                                                                const std::string& id);

std::vector<CommandDef> command_config_commands();

}  // namespace command_config

}  // namespace qv
