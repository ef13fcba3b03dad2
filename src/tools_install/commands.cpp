/*
 * Wires two asynchronous commands to the installers. Each one takes the shared busy slot first and
 * answers with the busy text when it is taken; otherwise it builds a default setup and runs the
 * installer while the slot is held as a local.
 */
#include "tools_install/commands.h"

#include <atomic>

#include "base/busy_slot.h"
#include "tools_install/installers.h"

namespace qv::tools_install {

namespace {

// One flag for both commands, so an update also keeps out a full install, and the reverse.
std::atomic<bool> g_installing{false};

struct UpdateDependencyArgs {
    std::string name;
};

Result<void> run_install_dependencies(CommandContext&) {
    auto slot = BusySlot::take(g_installing);
    if (!slot) return error(install_busy_text());
    return install_dependencies(default_install_setup());
}

Result<void> run_update_dependency(CommandContext&, const UpdateDependencyArgs& args) {
    auto slot = BusySlot::take(g_installing);
    if (!slot) return error(install_busy_text());
    return update_dependency(default_install_setup(), args.name);
}

}  // namespace

std::string install_busy_text() {
    return "Já existe uma instalação de ferramentas em andamento. Aguarde ela terminar.";
}

std::vector<CommandDef> tools_install_commands() {
    return {
        command("install_dependencies", CommandKind::Async, run_install_dependencies),
        command<UpdateDependencyArgs>("update_dependency", CommandKind::Async, run_update_dependency,
                                      arg("name", &UpdateDependencyArgs::name)),
    };
}

}  // namespace qv::tools_install
