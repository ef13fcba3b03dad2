#pragma once
// One run of whisper-cli on a prepared 16 kHz mono WAV file: it writes "{output_base}.json" (full
// JSON), its progress goes out as "whisper://transcribe" events, its CPU share follows the resource
// usage, and a failure becomes one Portuguese text. Blocking: run it off the main thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "whisper/runner/options.h"
#include "whisper/runner/whisper_state.h"

namespace qv::whisper {

struct WhisperCliRun {
    std::filesystem::path program{};
    std::filesystem::path model{};
    std::filesystem::path wav{};
    std::filesystem::path output_base{};
    std::string language{};
    bool use_gpu = false;
    ResourceUsage resource_usage = ResourceUsage::Medium;
    double duration_seconds = 0;
    std::optional<std::string> dtw_preset{};
    std::optional<std::filesystem::path> vad_model{};
    std::optional<std::filesystem::path> working_dir{};  // the program's folder; none keeps ours
};

// "-m" model "-f" wav "-of" base "-ojf" "-l" language "-t" threads "-pp" ["-ng"] ["--dtw" preset]
// ["--vad" "--vad-model" path "--suppress-nst"]
std::vector<std::string> whisper_cli_args(const WhisperCliRun& run, unsigned threads);

// One thread per CPU available to the process.
unsigned whisper_thread_count();

// Errors: "Erro ao executar whisper: {}", "Transcrição cancelada.", the GPU-memory text,
// "A transcrição falhou: {}" with the last four error lines, or "A transcrição falhou.".
Result<void> run_whisper_cli(const WhisperCliRun& run, WhisperState& state);

// The text of an unsuccessful exit that was not cancelled, from the program's error output.
std::string whisper_failure_text(std::string_view error_log, bool use_gpu);

}  // namespace qv::whisper
