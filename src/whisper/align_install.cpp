/*
 * Puts the word-alignment files on disk and takes them off again. An install first makes sure of
 * the runtime library shared by the languages, then downloads one language's archive into that
 * language's folder and unpacks it there. Each of the two goes through a download, an "extract"
 * event and an extraction run as an install task. Any failing step returns at once, so the "done"
 * event and the status are sent only after the model is unpacked.
 */
#include "whisper/align_install.h"

#include <system_error>

#include "tools_install/install_steps.h"
#include "whisper/layout.h"
#include "whisper/sources.h"

namespace qv::whisper {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRuntimeArchive = "_ort.zip";  // the name is kept although it holds a .tgz
constexpr const char* kRuntimeUnpack = "_ort";
constexpr const char* kModelArchive = "_model.zip";

// The unpacker's texts, worded for the language model.
UserError model_extract_error(std::string text) {
    // The first prefix that matches is swapped and the rest kept: "Zip inválido: x" becomes "Zip
    // do modelo inválido: x".
    for (auto [from, to] : {std::pair{"Zip inválido: ", "Zip do modelo inválido: "},
                            std::pair{"Erro ao extrair: ", "Erro ao extrair modelo: "},
                            std::pair{"Erro ao criar temp: ", "Erro ao extrair modelo: "}}) {
        if (text.starts_with(from)) return error(to + text.substr(std::string_view(from).size()));
    }
    // A text with none of these beginnings passes through unchanged.
    return error(std::move(text));
}

Result<void> install_align_runtime(const WhisperSetup& setup, const fs::path& align_folder) {
    const fs::path archive = align_folder / kRuntimeArchive;
    // The platform table is asked for only here, so adding a language while the library is present
    // does not depend on it.
    const auto platform = TRY(setup.platform());
    TRY(download_to_file(setup, "align-rt", "a sincronia de precisão", platform.onnxruntime, archive));
    emit_install_phase(setup, "align-rt", "extract");
    return tools_install::run_install_task("Erro na extração do runtime: ", [&] {
        return extract_align_runtime(align_folder, archive, platform.onnxruntime_library, setup.limits);
    });
}

}  // namespace

Result<void> extract_align_runtime(const fs::path& align_folder, const fs::path& archive,
                                   std::string_view library, const archive::ExtractLimits& limits) {
    const fs::path unpacked = align_folder / kRuntimeUnpack;
    std::error_code failed;
    // Files left by an interrupted run would otherwise be searched together with the new ones.
    fs::remove_all(unpacked, failed);
    TRY(archive::extract_archive(archive, unpacked, limits));
    const auto found = archive::find_file_recursive(unpacked, library);
    if (!found) return error(std::string(library) + " não encontrada no pacote");
    // Copied beside the target and renamed, so the library is whole whenever it exists.
    const fs::path target = align_folder / std::string(kOnnxRuntimeLibFile);
    // The partial file sits in the target's own folder, so the rename stays within one file
    // system. One left by an earlier run is overwritten.
    fs::path partial = target;
    partial += ".part";
    fs::copy_file(*found, partial, fs::copy_options::overwrite_existing, failed);
    if (!failed) fs::rename(partial, target, failed);
    if (failed) {
        // A separate code keeps the first failure for the message below, which the cleanup would
        // otherwise overwrite.
        std::error_code ignored;
        fs::remove(partial, ignored);
        return error("Erro ao copiar a biblioteca: " + failed.message());
    }
    // The library is in place by now, so a failed cleanup is not reported.
    fs::remove(archive, failed);
    fs::remove_all(unpacked, failed);
    return {};
}

Result<void> extract_align_model(const fs::path& archive, const fs::path& lang_folder,
                                 const archive::ExtractLimits& limits) {
    auto unpacked = archive::extract_zip(archive, lang_folder, limits);
    if (!unpacked) return model_extract_error(unpacked.error_text());
    std::error_code ignored;
    fs::remove(archive, ignored);
    return {};
}

Result<void> install_align_model(const WhisperSetup& setup, std::string_view lang) {
    // The code becomes a folder name, so it is checked before any path is built from it;
    // separators and dots do not pass.
    if (!is_valid_language_code(lang)) return error(invalid_language_text(lang));
    const fs::path tools = TRY(setup.tools_dir());
    const fs::path align_folder = align_dir(tools);
    std::error_code failed;
    fs::create_directories(align_folder, failed);
    if (failed) return error("Erro ao criar diretório de alinhamento: " + failed.message());
    if (!align_runtime_installed(tools)) TRY(install_align_runtime(setup, align_folder));

    const fs::path lang_folder = align_lang_dir(tools, lang);
    fs::create_directories(lang_folder, failed);
    if (failed) return error("Erro ao criar pasta do idioma: " + failed.message());
    const fs::path archive = lang_folder / kModelArchive;
    TRY(download_to_file(setup, "align", "a sincronia de precisão em " + std::string(lang),
                         align_model_asset(lang), archive));
    emit_install_phase(setup, "align", "extract");
    TRY(tools_install::run_install_task("Erro na extração do modelo: ", [&] {
        return extract_align_model(archive, lang_folder, setup.limits);
    }));
    emit_install_phase(setup, "align", "done");
    setup.on_status();
    return {};
}

Result<void> remove_align_model(const WhisperSetup& setup, const std::optional<std::string>& lang) {
    // Without a language the target is the whole align folder, which takes the runtime library and
    // every language with it.
    if (lang && !is_valid_language_code(*lang)) return error(invalid_language_text(*lang));
    const fs::path tools = TRY(setup.tools_dir());
    const fs::path target = lang ? align_lang_dir(tools, *lang) : align_dir(tools);
    std::error_code failed;
    // The link itself is looked at, not what it points to, so a dangling link still counts as
    // there and is removed.
    if (fs::exists(fs::symlink_status(target, failed))) {
        fs::remove_all(target, failed);
        if (failed) return error("Erro ao remover alinhador: " + failed.message());
    }
    setup.on_status();
    return {};
}

}  // namespace qv::whisper
