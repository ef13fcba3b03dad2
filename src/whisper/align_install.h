#pragma once
// Installing the word-alignment components: the ONNX Runtime library (once) and one language's
// wav2vec2 model (every time asked), and removing them. Blocking: run on the worker pool.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "whisper/install_setup.h"

namespace qv::whisper {

// Events: "align-rt" download/extract while the runtime is missing, then "align" download, extract
// and done, then the status. Errors: "Idioma inválido: {}", the tools folder's, "Erro ao criar
// diretório de alinhamento: {}", the platform table's, the downloads', "Erro na extração do runtime:
// {}", those of extract_align_runtime, "Erro ao criar pasta do idioma: {}", "Erro na extração do
// modelo: {}" and those of extract_align_model.
Result<void> install_align_model(const WhisperSetup& setup, std::string_view lang);

// Removes one language's folder, or the whole align folder when `lang` is none; nothing there is no
// error. Sends the status. Errors: "Idioma inválido: {}", the tools folder's, "Erro ao remover
// alinhador: {}".
Result<void> remove_align_model(const WhisperSetup& setup, const std::optional<std::string>& lang);

// Unpacks the runtime archive into "_ort" and installs the library named `library` found in a "lib"
// folder as "libonnxruntime.so". Errors: the archive's, "{} não encontrada no pacote", "Erro ao
// copiar a biblioteca: {}".
Result<void> extract_align_runtime(const std::filesystem::path& align_folder,
                                   const std::filesystem::path& archive, std::string_view library,
                                   const archive::ExtractLimits& limits = {});

// Unpacks a language's ZIP into its folder, overwriting files. Errors: "Erro ao abrir zip: {}",
// "Zip do modelo inválido: {}", "Erro ao extrair modelo: {}".
Result<void> extract_align_model(const std::filesystem::path& archive,
                                 const std::filesystem::path& lang_folder,
                                 const archive::ExtractLimits& limits = {});

}  // namespace qv::whisper
