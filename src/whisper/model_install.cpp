/*
 * Fetches a whisper model under a temporary name and renames it into place, or deletes an
 * installed one, and then sends the status. Both look the id up in the model table before it
 * becomes part of a path.
 */
#include "whisper/model_install.h"

#include <string>
#include <system_error>

#include "whisper/layout.h"
#include "whisper/models.h"
#include "whisper/program_install.h"
#include "whisper/sources.h"

namespace qv::whisper {

namespace fs = std::filesystem;

Result<void> install_whisper_model(const WhisperSetup& setup, std::string_view id) {
    const WhisperModel* model = find_whisper_model(id);
    if (!model) return error(unknown_model_text(id));
    const fs::path tools = TRY(setup.tools_dir());
    TRY(ensure_whisper_models_dir(tools));
    const fs::path final_path = whisper_model_path(tools, id);
    fs::path partial = final_path;
    // "ggml-tiny.bin" gives "ggml-tiny.part" in the same folder, so an interrupted download never
    // counts as installed and an older model stays usable until the rename replaces it.
    partial.replace_extension("part");
    const std::string step(model->id);
    TRY(download_to_file(setup, step, "o modelo " + std::string(model->label), whisper_model_asset(id),
                         partial));
    std::error_code failed;
    fs::rename(partial, final_path, failed);
    if (failed) return error("Erro ao finalizar modelo: " + failed.message());
    emit_install_phase(setup, step, "done");
    setup.on_status();
    return {};
}

Result<void> remove_whisper_model(const WhisperSetup& setup, std::string_view id) {
    if (!find_whisper_model(id)) return error(unknown_model_text(id));
    const fs::path tools = TRY(setup.tools_dir());
    if (whisper_model_installed(tools, id)) {
        std::error_code failed;
        fs::remove(whisper_model_path(tools, id), failed);
        if (failed) return error("Erro ao remover modelo: " + failed.message());
    }
    setup.on_status();
    return {};
}

}  // namespace qv::whisper
