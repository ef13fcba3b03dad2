#include "shell/shell_commands.h"

#include "base/product.h"
#include "shell/app_state.h"

namespace qv {

namespace {

Result<Json> get_app_version(CommandContext&) { return Json(product::kVersion); }

// Nothing here blocks start at login or updates; one body answers both names.
Result<Json> not_blocked(CommandContext&) { return Json(false); }

Result<Json> get_backend_status(CommandContext& context) {
    return backend_status_json(context.state<AppState>().connected());
}

}  // namespace

std::vector<CommandDef> shell_commands() {
    return {
        command("get_app_version", CommandKind::Sync, get_app_version),
        command("autostart_blocked", CommandKind::Sync, not_blocked),
        command("update_blocked_by_location", CommandKind::Sync, not_blocked),
        command("get_backend_status", CommandKind::Sync, get_backend_status),
    };
}

}  // namespace qv
