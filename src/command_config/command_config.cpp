/*
 * Keeps the list of channel command settings in memory and in its store file, and offers it to the
 * interface through three commands. Both changes go through change_list, which edits the list,
 * saves a copy and then emits the event with the whole new list. The store's lock is taken before
 * the state's mutex; code that needs both must keep that order. Reading the list needs the mutex
 * alone.
 */
#include "command_config/command_config.h"

#include <utility>

#include "base/unicode_text.h"
#include "records/records.h"
#include "settings/paths.h"
#include "shell/events.h"

namespace qv {

CommandConfigState::CommandConfigState()
    : store(command_config::kStoreName, "comandos", settings::in_data_root()) {}

void CommandConfigState::load() {
    // The file is read before the mutex is taken, so the lock covers only the swap of the list.
    auto loaded = store.load_document<std::vector<command_config::ChannelCommandConfig>>(
        {}, records::DuplicateKeys::Keep);
    std::lock_guard lock(mutex);
    list = std::move(loaded.value);
}

namespace command_config {

namespace {

// Only the entry's side is lower-cased here; the caller must pass platform and channel already
// lower-cased, or nothing matches.
bool same_channel(const ChannelCommandConfig& a, const std::string& platform, const std::string& channel) {
    return unicode_lowercase(a.platform) == platform && unicode_lowercase(a.channel) == channel;
}

// The file ends with the latest change, whatever order two saves would finish in.
template <class Change>
Result<std::vector<ChannelCommandConfig>> change_list(CommandConfigState& state, Change change) {
    std::vector<ChannelCommandConfig> copy;
    {
        // Held from the edit to the end of the save. If it were taken only for the save, a thread
        // with an older copy could write last and undo a newer change in the file.
        auto cycle = state.store.lock();
        {
            // The mutex covers the edit and the copy but not the file write, so get_command_config
            // need not wait for the disk. The change runs under it and must not lock it again, as
            // std::mutex is not recursive.
            std::lock_guard lock(state.mutex);
            change(state.list);
            copy = state.list;
        }
        if (auto saved = state.store.save(records::write_json(copy)); !saved) return std::move(saved).error();
    }
    // Both locks are released by now, so whatever emit_event runs does not find them held. A
    // failed save has already returned, without an event.
    emit_event(kChangedEvent, records::write_json(copy));
    return copy;
}

struct ConfigArgs {
    ChannelCommandConfig config;
};
struct IdArgs {
    std::string id;
};

}  // namespace

Result<std::vector<ChannelCommandConfig>> upsert_channel_config(CommandConfigState& state,
                                                                ChannelCommandConfig config) {
    // Both keys are computed before the lambda moves the config away, and once for the whole
    // search.
    const std::string platform = unicode_lowercase(config.platform);
    const std::string channel = unicode_lowercase(config.channel);
    return change_list(state, [&](std::vector<ChannelCommandConfig>& list) {
        for (auto& entry : list)
            if (same_channel(entry, platform, channel)) {
                // The whole entry is replaced, its id included. The return must follow at once,
                // since the config is moved from and cannot be stored a second time.
                entry = std::move(config);
                return;
            }
        list.push_back(std::move(config));
    });
}

Result<std::vector<ChannelCommandConfig>> remove_channel_config(CommandConfigState& state,
                                                                const std::string& id) {
    return change_list(state, [&](std::vector<ChannelCommandConfig>& list) {
        std::erase_if(list, [&](const ChannelCommandConfig& entry) { return entry.id == id; });
    });
}

std::vector<CommandDef> command_config_commands() {
    return {
        command("get_command_config", CommandKind::Sync,
                [](CommandContext& context) -> Result<Json> {
                    auto& state = context.state<CommandConfigState>();
                    std::lock_guard lock(state.mutex);
                    return records::write_json(state.list);
                }),
        command<ConfigArgs>(
            "upsert_channel_config", CommandKind::Sync,
            [](CommandContext& context, const ConfigArgs& args) -> Result<Json> {
                auto list = upsert_channel_config(context.state<CommandConfigState>(), args.config);
                if (!list) return std::move(list).error();
                return records::write_json(*list);
            },
            arg("config", &ConfigArgs::config)),
        command<IdArgs>(
            "remove_channel_config", CommandKind::Sync,
            [](CommandContext& context, const IdArgs& args) -> Result<Json> {
                auto list = remove_channel_config(context.state<CommandConfigState>(), args.id);
                if (!list) return std::move(list).error();
                return records::write_json(*list);
            },
            arg("id", &IdArgs::id)),
    };
}

}  // namespace command_config

}  // namespace qv
