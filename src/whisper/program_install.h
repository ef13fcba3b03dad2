#pragma once
// Installing the whisper program (CPU or Vulkan build) with its shared libraries, and the voice
// detector it uses. The new program and libraries are staged beside the old ones and renamed into
// place only when all of them are ready: a failed install keeps the old program, and a running
// transcription keeps the files it opened. Blocking: run on the worker pool.
//
//     TRY(install_whisper_build(setup, "vulkan"));   // binary/download..., extract, vad..., binary/done
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "whisper/install_setup.h"

namespace qv::whisper {

// Exactly "vulkan" selects the Vulkan build; any other text the CPU build ("cpu").
std::string_view whisper_variant(std::string_view requested);

// Ends in ".so" or ".dylib", or contains ".so." anywhere.
bool is_shared_library_name(std::string_view name);

// A file below `folder` whose name equals `name` ignoring ASCII case, depth first in listing order.
// Links are not followed into folders and the depth is capped, so a link loop cannot trap the search.
std::optional<std::filesystem::path> find_file_ignore_case(const std::filesystem::path& folder,
                                                           std::string_view name);

// Downloads the build of the variant, puts it in place, writes "variant.txt" and ensures the voice
// detector (whose failure does not fail the install). Errors: the tools folder's,
// "Erro ao criar diretório do whisper: {}", the platform table's, the download's, "Erro na task de
// extração: {}" and those of extract_whisper_cli.
Result<void> install_whisper_build(const WhisperSetup& setup, std::string_view variant);

// Unpacks `archive` into `extract_dir` and installs the program and libraries it holds into
// `whisper_folder`. On failure the archive and the extraction folder stay. Errors: "Erro ao criar temp:
// {}", the archive's, "Executável do whisper não encontrado no zip", "Pasta do executável inválida",
// "Erro ao copiar executável: {}", "Erro ao tornar executável: {}", "Erro ao ler pasta extraída: {}",
// "Erro ao ler {}: {}", "Erro ao ler o atalho {}: {}", "Erro ao criar o atalho {}: {}",
// "Erro ao copiar {}: {}".
Result<void> extract_whisper_cli(const std::filesystem::path& extract_dir,
                                 const std::filesystem::path& archive,
                                 const std::filesystem::path& whisper_folder, std::string_view variant,
                                 const archive::ExtractLimits& limits = {});

// The models folder, created with its parents. "Erro ao criar diretório de modelos: {}".
Result<std::filesystem::path> ensure_whisper_models_dir(const std::filesystem::path& tools);

// The voice detector's path, downloaded first when missing (then "vad"/"done" is sent). Errors: the
// tools folder's, the models folder's, the download's, "Erro ao finalizar modelo VAD: {}".
Result<std::filesystem::path> ensure_vad_model(const WhisperSetup& setup);

}  // namespace qv::whisper
