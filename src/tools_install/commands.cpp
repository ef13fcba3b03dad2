#include "tools_install/commands.h"

#include <atomic>
#include <optional>

#include "tools_install/installers.h"

namespace qv::tools_install {

namespace {

std::atomic<bool> g_installing{false};

// Holds the one install slot while an install runs.
class InstallSlot {
  public:
    static std::optional<InstallSlot> take() {
        bool expected = false;
        if (!g_installing.compare_exchange_strong(expected, true)) return std::nullopt;
        return InstallSlot();
    }
    InstallSlot(InstallSlot&& other) noexcept : m_held(other.m_held) { other.m_held = false; }
    InstallSlot& operator=(InstallSlot&&) = delete;
    ~InstallSlot() {
        if (m_held) g_installing.store(false);
    }

  private:
    InstallSlot() = default;
    bool m_held = true;
};

struct UpdateDependencyArgs {
    std::string name;
};

Result<void> run_install_dependencies(CommandContext&) {
    auto slot = InstallSlot::take();
    if (!slot) return error(install_busy_text());
    return install_dependencies(default_install_setup());
}

Result<void> run_update_dependency(CommandContext&, const UpdateDependencyArgs& args) {
    auto slot = InstallSlot::take();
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
