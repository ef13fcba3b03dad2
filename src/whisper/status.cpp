/*
 * Collects which transcription components are installed and writes the result as JSON for the
 * interface. The work is done for a given tools folder, which may be an error; the version without
 * arguments only supplies the usual one. Emitting builds the status, converts it and sends it in
 * one step, with nothing cached between calls.
 */
#include "whisper/status.h"

#include "base/utf8.h"
#include "records/store_file.h"
#include "shell/events.h"
#include "tools/dependencies.h"
#include "whisper/layout.h"
#include "whisper/models.h"

namespace qv::whisper {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_installed_variant(const fs::path& tools) {
    auto file = records::read_whole_file(whisper_dir(tools) / std::string(kVariantFile));
    // The text ends up in a JSON string, which must be UTF-8, so other bytes count as no variant,
    // just like a file that cannot be read.
    if (file.failure != 0 || !is_valid_utf8(file.text)) return std::nullopt;
    std::string variant = trim_white_space(file.text);
    if (variant.empty()) return std::nullopt;
    return variant;
}

}  // namespace

WhisperStatus build_whisper_status() {
    return build_whisper_status_in(tools::tools_dir());
}

WhisperStatus build_whisper_status_in(const Result<fs::path>& tools) {
    WhisperStatus status;
    // The models are listed even without a tools folder, so the interface can still show them. The
    // `tools &&` test keeps an error from being dereferenced.
    for (const auto& model : whisper_models())
        status.models.push_back({std::string(model.id), std::string(model.label), model.approx_bytes,
                                 tools && whisper_model_installed(*tools, model.id)});
    if (!tools) return status;
    status.whisper_path = path_text_lossy(whisper_dir(*tools));
    status.binary_installed = whisper_binary_installed(*tools);
    // Without the program, a variant file left behind is not reported.
    if (status.binary_installed) status.installed_variant = read_installed_variant(*tools);
    status.vad_installed = vad_model_installed(*tools);
    status.align_runtime_installed = align_runtime_installed(*tools);
    status.align_langs = installed_align_langs(*tools);
    return status;
}

Json whisper_status_json(const WhisperStatus& status) {
    Json out = Json::object();
    out["binaryInstalled"] = status.binary_installed;
    // The key is present either way, with null for no variant.
    out["installedVariant"] = status.installed_variant ? Json(*status.installed_variant) : Json(nullptr);
    out["vadInstalled"] = status.vad_installed;
    out["alignRuntimeInstalled"] = status.align_runtime_installed;
    out["alignLangs"] = status.align_langs;
    out["whisperPath"] = status.whisper_path;
    Json models = Json::array();
    for (const auto& model : status.models) {
        Json row = Json::object();
        row["id"] = model.id;
        row["label"] = model.label;
        row["approxBytes"] = model.approx_bytes;
        row["installed"] = model.installed;
        models.push_back(std::move(row));
    }
    out["models"] = std::move(models);
    return out;
}

void emit_whisper_status() {
    emit_event(kWhisperStatusEvent, whisper_status_json(build_whisper_status()));
}

}  // namespace qv::whisper
