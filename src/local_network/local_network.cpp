/*
 * Registers two commands whose handlers return constants without using the command context or
 * their arguments.
 */
#include "local_network/local_network.h"

#include <cstdint>
#include <optional>

namespace qv::local_network {

namespace {

struct StatusArgs {
    std::optional<std::uint64_t> wait_secs;  // read so a malformed value is refused; nothing waits here
};

// A successful answer, so the caller gets a state to show and not a failure.
Result<Json> local_network_status(CommandContext&, const StatusArgs&) {
    return Json(kNotApplicable);
}

// Answers an error because there are no settings to open.
Result<Json> open_local_network_settings(CommandContext&) {
    return error(kOnlyOnMacos);
}

}  // namespace

std::vector<CommandDef> local_network_commands() {
    return {
        command<StatusArgs>("local_network_status", CommandKind::Async, local_network_status,
                            arg("waitSecs", &StatusArgs::wait_secs)),
        command("open_local_network_settings", CommandKind::Sync, open_local_network_settings),
    };
}

}  // namespace qv::local_network
