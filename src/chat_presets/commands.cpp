/*
 * Exposes the two preset stores and the two chat fetches as named commands. The table at the end
 * ties each name to a handler and, where there are arguments, to the struct they are read into.
 * Store handlers work out their file under the data root on every call, so nothing is cached here,
 * and errors from the stores and fetches go back to the caller as they are.
 */
#include "chat_presets/commands.h"

#include <optional>

#include "base/service_urls.h"
#include "chat_presets/image_fetch.h"
#include "chat_presets/preset_stores.h"
#include "settings/paths.h"

namespace qv::chat_presets {

namespace {

struct SetPresetArgs {
    std::string key;
    std::vector<std::string> channels;
};

struct SaveDesignArgs {
    std::string name;
    // Passed to the store as it came; no handler here checks its shape.
    Json style;
};

struct NameArgs {
    std::string name;
};

struct UrlArgs {
    std::string url;
};

struct BadgesArgs {
    // When absent, the request is made without a broadcaster id; fetch_twitch_badges treats a
    // blank one the same way.
    std::optional<std::string> room_id;
};

Result<Json> get_chat_presets(CommandContext&) {
    auto file = chat_presets_file(settings::in_data_root());
    // Starting from an object makes an empty store answer {} and not null.
    Json answer = Json::object();
    for (auto& [key, channels] : load_chat_presets(file)) answer[key] = std::move(channels);
    return answer;
}

Result<void> set_chat_preset_command(CommandContext&, const SetPresetArgs& args) {
    auto file = chat_presets_file(settings::in_data_root());
    return set_chat_preset(file, args.key, args.channels);
}

Result<Json> get_chat_box_presets(CommandContext&) {
    auto file = chat_box_presets_file(settings::in_data_root());
    Json answer = Json::object();
    // Each style is moved into the answer, so the loaded entries must not be read after this loop.
    for (auto& [name, style] : load_chat_box_presets(file)) answer[name] = std::move(style);
    return answer;
}

Result<void> save_chat_box_preset_command(CommandContext&, const SaveDesignArgs& args) {
    auto file = chat_box_presets_file(settings::in_data_root());
    return save_chat_box_preset(file, args.name, args.style);
}

Result<void> delete_chat_box_preset_command(CommandContext&, const NameArgs& args) {
    auto file = chat_box_presets_file(settings::in_data_root());
    return delete_chat_box_preset(file, args.name);
}

Result<Json> fetch_image_data_uri_command(CommandContext&, const UrlArgs& args) {
    // The default options bring the is_public_address check and the ten-second limit; passing
    // others would change which addresses this command may reach.
    return Json(TRY(fetch_image_data_uri(args.url, ImageFetchOptions{})));
}

Result<Json> fetch_twitch_badges_command(CommandContext&, const BadgesArgs& args) {
    return Json(TRY(fetch_twitch_badges(args.room_id, service_url("account"))));
}

}  // namespace

// The command names and argument keys are what callers send, so they must stay fixed even if a
// handler or field is renamed: `roomId`, for instance, fills room_id. The file-backed commands are
// Sync, and the two that wait on the network are Async.
std::vector<CommandDef> chat_presets_commands() {
    return {
        command("get_chat_presets", CommandKind::Sync, get_chat_presets),
        command<SetPresetArgs>("set_chat_preset", CommandKind::Sync, set_chat_preset_command,
                               arg("key", &SetPresetArgs::key), arg("channels", &SetPresetArgs::channels)),
        command("get_chat_box_presets", CommandKind::Sync, get_chat_box_presets),
        command<SaveDesignArgs>("save_chat_box_preset", CommandKind::Sync, save_chat_box_preset_command,
                                arg("name", &SaveDesignArgs::name), arg("style", &SaveDesignArgs::style)),
        command<NameArgs>("delete_chat_box_preset", CommandKind::Sync, delete_chat_box_preset_command,
                          arg("name", &NameArgs::name)),
        command<UrlArgs>("fetch_image_data_uri", CommandKind::Async, fetch_image_data_uri_command,
                         arg("url", &UrlArgs::url)),
        command<BadgesArgs>("fetch_twitch_badges", CommandKind::Async, fetch_twitch_badges_command,
                            arg("roomId", &BadgesArgs::room_id)),
    };
}

}  // namespace qv::chat_presets
