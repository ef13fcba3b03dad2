/*
 * Connects the interface's command names to the tool and encoder functions, and turns their
 * results into JSON. The handlers hold no state of their own: each asks the tools folder, the
 * settings or ffmpeg when it is called. A command with nothing to report answers null, and TRY
 * returns a failure to the caller before any later step runs.
 */
#include "tools/commands.h"

#include "opener/opener.h"
#include "settings/app_config.h"
#include "shell/events.h"
#include "tools/dependencies.h"
#include "tools/encoder.h"

namespace qv::tools {

namespace {

struct EncoderArgs {
    EncoderKind encoder = EncoderKind::Cpu;
};

// None becomes JSON null, which the interface reads as automatic.
Json encoder_json(std::optional<EncoderKind> kind) {
    return kind ? Json(std::string(encoder_name(*kind))) : Json(nullptr);
}

Result<Json> get_dependencies_status(CommandContext&) {
    return dependency_status_json(read_dependency_status());
}

Result<Json> reveal_tools_folder(CommandContext&) {
    auto folder = TRY(ensure_tools_dir());
    // Only a failure to open gets this prefix; a failure to create the folder has already returned
    // with its own text.
    if (auto opened = opener::open_folder(folder); !opened)
        return error("Erro ao abrir pasta: " + opened.error_text());
    return Json(nullptr);
}

Result<Json> get_encoder(CommandContext&) {
    return encoder_json(effective_encoder());
}

// Stored as given, without asking whether this machine offers it.
Result<Json> set_encoder(CommandContext&, const EncoderArgs& args) {
    TRY(settings::update_app_config([&](settings::AppConfig& config) { config.encoder = args.encoder; }));
    // Emitted after the save, so a failed save returns above and no change is announced.
    emit_event("encoder://changed", encoder_json(args.encoder));
    return Json(nullptr);
}

Result<Json> detect_encoders(CommandContext&) {
    // A missing ffmpeg is an error, so an empty array means that ffmpeg was found but no hardware
    // probe succeeded.
    auto ffmpeg = TRY(resolve_tool_path("ffmpeg"));
    Json names = Json::array();
    for (EncoderKind kind : detect_working_encoders(ffmpeg)) names.push_back(std::string(encoder_name(kind)));
    return names;
}

}  // namespace

std::vector<CommandDef> tools_commands() {
    return {
        command("get_dependencies_status", CommandKind::Sync, get_dependencies_status),
        command("reveal_tools_folder", CommandKind::Sync, reveal_tools_folder),
        command("get_encoder", CommandKind::Sync, get_encoder),
        command<EncoderArgs>("set_encoder", CommandKind::Sync, set_encoder,
                             arg("encoder", &EncoderArgs::encoder)),
        command("detect_encoders", CommandKind::Async, detect_encoders),
    };
}

}  // namespace qv::tools
