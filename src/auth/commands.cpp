/*
 * Exposes the sign-in functions as commands: handlers fetch AuthState from the context, call one
 * function and convert its result to JSON. Reading and refreshing answer with the full status,
 * while cancelling and signing out answer null and leave the new state to the announced event.
 */
#include "auth/commands.h"

#include "auth/device_login.h"
#include "auth/session_refresh.h"

namespace qv::auth {

namespace {

Result<Json> get_state(CommandContext& context) {
    return auth_status_json(snapshot_auth_status(context.state<AuthState>()));
}

Result<Json> refresh(CommandContext& context) {
    auto status = TRY(refresh_session(context.state<AuthState>()));
    return auth_status_json(status);
}

// Answers as soon as the user code is known; the outcome of the sign-in comes later through the
// state event.
Result<Json> start_login(CommandContext& context) {
    auto user_code = TRY(start_device_login(context.state<AuthState>()));
    return Json(std::move(user_code));
}

Result<Json> cancel_login(CommandContext& context) {
    cancel_device_login(context.state<AuthState>());
    return Json(nullptr);
}

Result<Json> sign_out_command(CommandContext& context) {
    sign_out(context.state<AuthState>());
    return Json(nullptr);
}

Result<Json> open_account(CommandContext& context) {
    TRY(open_account_page(context.state<AuthState>()));
    return Json(nullptr);
}

}  // namespace

// Starting a login and signing out wait for the service's answer, hence Async; cancelling only
// stops the poller locally.
std::vector<CommandDef> auth_commands() {
    return {
        command("auth_get_state", CommandKind::Sync, get_state),
        command("auth_refresh", CommandKind::Async, refresh),
        command("auth_start_login", CommandKind::Async, start_login),
        command("auth_cancel_login", CommandKind::Sync, cancel_login),
        command("auth_sign_out", CommandKind::Async, sign_out_command),
        command("auth_open_account", CommandKind::Sync, open_account),
    };
}

}  // namespace qv::auth
