#pragma once
// The account area's commands: auth_get_state, auth_refresh, auth_start_login, auth_cancel_login,
// auth_sign_out and auth_open_account.
#include <vector>

#include "shell/command.h"

namespace qv::auth {

std::vector<CommandDef> auth_commands();

}  // namespace qv::auth
