#pragma once
// Where the transcription components live under the tools folder, and what counts as installed. The
// path helpers only join names; the checks look at the disk afresh on every call.
//
//     whisper/whisper-cli, its libraries, variant.txt
//     whisper/models/ggml-{id}.bin, whisper/models/ggml-silero-v5.1.2.bin
//     align/libonnxruntime.so, align/{lang}/model.int8.onnx and vocab.json
//
//     const auto tools = TRY(tools::tools_dir());
//     if (!whisper_binary_installed(tools)) ...;
//     run.program = whisper_cli_path(tools);
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::whisper {

inline constexpr std::string_view kVariantFile = "variant.txt";
inline constexpr std::string_view kVadModelFile = "ggml-silero-v5.1.2.bin";
inline constexpr std::string_view kOnnxRuntimeLibFile = "libonnxruntime.so";
inline constexpr std::string_view kAlignModelFile = "model.int8.onnx";
inline constexpr std::string_view kAlignVocabFile = "vocab.json";

std::filesystem::path whisper_dir(const std::filesystem::path& tools);
std::filesystem::path whisper_models_dir(const std::filesystem::path& tools);
// "ggml-{id}.bin" in the models folder, the id inserted as given.
std::filesystem::path whisper_model_path(const std::filesystem::path& tools, std::string_view id);
std::filesystem::path vad_model_path(const std::filesystem::path& tools);
std::filesystem::path whisper_cli_path(const std::filesystem::path& tools);
std::filesystem::path align_dir(const std::filesystem::path& tools);
// The language code as given: callers check it first (is_valid_language_code).
std::filesystem::path align_lang_dir(const std::filesystem::path& tools, std::string_view lang);
std::filesystem::path onnxruntime_lib_path(const std::filesystem::path& tools);

// The program is a regular file (following links).
bool whisper_binary_installed(const std::filesystem::path& tools);
// "Exists": the file system has metadata for the path, following links.
bool whisper_model_installed(const std::filesystem::path& tools, std::string_view id);
bool vad_model_installed(const std::filesystem::path& tools);
bool align_runtime_installed(const std::filesystem::path& tools);
// Folders of the align folder that hold "model.int8.onnx", by name (valid UTF-8 only), sorted.
std::vector<std::string> installed_align_langs(const std::filesystem::path& tools);

// [a-z]{2,3} optionally followed by "-" and 2 to 8 ASCII letters or digits ("pt", "pt-BR", "yue").
bool is_valid_language_code(std::string_view lang);
// "Idioma inválido: {}"
std::string invalid_language_text(std::string_view lang);

}  // namespace qv::whisper
