/*
 * Connects the interface's command names to the transcription installers, the removals and the
 * status. Whatever changes the disk goes through one wrapper, which takes a slot shared by the
 * whole process, builds the default setup and hands it to the installer. When the slot is taken,
 * the command fails at once with the busy text instead of waiting. Reading the status skips the
 * slot, so it can be asked for during an install.
 */
#include "whisper/commands.h"

#include <atomic>
#include <optional>

#include "base/busy_slot.h"
#include "whisper/align_install.h"
#include "whisper/model_install.h"
#include "whisper/program_install.h"
#include "whisper/status.h"
#include "whisper/uninstall.h"

namespace qv::whisper {

namespace {

// One flag for all the installs and removals: a running model download also refuses an uninstall
// or an alignment install.
std::atomic<bool> g_installing{false};

struct VariantArgs {
    std::string variant;
};
struct ModelArgs {
    std::string id;
};
struct LangArgs {
    std::string lang;
};
// No `lang` means the whole align folder, not an error.
struct OptionalLangArgs {
    std::optional<std::string> lang;
};

// Runs one install or removal in the slot with the program's setup.
template <class Work>
Result<void> exclusively(Work work) {
    // The local must outlive the call to `work`, since holding it is what keeps others out; a
    // narrower scope would end the turn before the install does.
    auto slot = BusySlot::take(g_installing);
    if (!slot) return error(whisper_install_busy_text());
    return work(default_whisper_setup());
}

Result<Json> get_whisper_status(CommandContext&) {
    return whisper_status_json(build_whisper_status());
}

// The status is sent here because install_whisper_build stops at its "done" event, while the model
// and alignment installers send the status themselves.
Result<void> run_install_binary(CommandContext&, const VariantArgs& args) {
    return exclusively([&](const WhisperSetup& setup) -> Result<void> {
        TRY(install_whisper_build(setup, args.variant));
        setup.on_status();
        return {};
    });
}

Result<void> run_install_model(CommandContext&, const ModelArgs& args) {
    return exclusively([&](const WhisperSetup& setup) { return install_whisper_model(setup, args.id); });
}

Result<void> run_remove_model(CommandContext&, const ModelArgs& args) {
    return exclusively([&](const WhisperSetup& setup) { return remove_whisper_model(setup, args.id); });
}

Result<void> run_uninstall(CommandContext&) {
    return exclusively([](const WhisperSetup& setup) { return uninstall_whisper(setup); });
}

Result<void> run_install_align(CommandContext&, const LangArgs& args) {
    return exclusively([&](const WhisperSetup& setup) { return install_align_model(setup, args.lang); });
}

Result<void> run_remove_align(CommandContext&, const OptionalLangArgs& args) {
    return exclusively([&](const WhisperSetup& setup) { return remove_align_model(setup, args.lang); });
}

}  // namespace

std::string whisper_install_busy_text() {
    return "Já existe uma instalação da transcrição em andamento. Aguarde ela terminar.";
}

// Only the status is registered as Sync; the commands that download or delete are Async, as the
// installers block until they finish.
std::vector<CommandDef> whisper_commands() {
    return {
        command("get_whisper_status", CommandKind::Sync, get_whisper_status),
        // Installing and updating are one: the install always replaces what is there.
        command<VariantArgs>("install_whisper_binary", CommandKind::Async, run_install_binary,
                             arg("variant", &VariantArgs::variant)),
        command<VariantArgs>("update_whisper_binary", CommandKind::Async, run_install_binary,
                             arg("variant", &VariantArgs::variant)),
        command<ModelArgs>("install_whisper_model", CommandKind::Async, run_install_model,
                           arg("id", &ModelArgs::id)),
        command<ModelArgs>("remove_whisper_model", CommandKind::Async, run_remove_model,
                           arg("id", &ModelArgs::id)),
        command("uninstall_whisper", CommandKind::Async, run_uninstall),
        command<LangArgs>("install_align_model", CommandKind::Async, run_install_align,
                          arg("lang", &LangArgs::lang)),
        command<OptionalLangArgs>("remove_align_model", CommandKind::Async, run_remove_align,
                                  arg("lang", &OptionalLangArgs::lang)),
    };
}

}  // namespace qv::whisper
