#include "app/command_rows.h"

#include "clips/clips_browser.h"
#include "kick/commands.h"
#include "settings/settings_commands.h"
#include "shell/shell_commands.h"
#include "tools/commands.h"
#include "tools_install/commands.h"
#include "updater/updater.h"
#include "zernio/commands.h"

namespace qv {

namespace {

void append(std::vector<CommandDef>& rows, std::vector<CommandDef> more) {
    for (auto& row : more) rows.push_back(std::move(row));
}

}  // namespace

std::vector<CommandDef> all_command_rows() {
    std::vector<CommandDef> rows;
    append(rows, shell_commands());
    append(rows, settings::settings_commands());
    append(rows, updater_commands());
    append(rows, tools::tools_commands());
    append(rows, tools_install::tools_install_commands());
    append(rows, zernio::zernio_commands());
    append(rows, clips::clips_browser_commands());
    append(rows, kick::kick_commands());
    return rows;
}

}  // namespace qv
