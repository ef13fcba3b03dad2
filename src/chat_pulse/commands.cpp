#include "chat_pulse/commands.h"

#include "chat_pulse/pulse_state.h"

namespace qv::chat_pulse {

namespace {

struct ItemArgs {
    std::string item_id;
};

// Null for an item without a folder; no event and no detection.
Result<Json> get_chat_pulse(CommandContext& context, const ItemArgs& args) {
    auto pulse = refresh_chat_pulse(context.states, args.item_id);
    if (!pulse) return Json(nullptr);
    return chat_pulse_json(*pulse);
}

}  // namespace

std::vector<CommandDef> chat_pulse_commands() {
    return {
        command<ItemArgs>("get_chat_pulse", CommandKind::Async, get_chat_pulse,
                          arg("itemId", &ItemArgs::item_id)),
    };
}

}  // namespace qv::chat_pulse
