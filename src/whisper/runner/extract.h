#pragma once
// The sound of a file (or of a range of it) as the 16 kHz mono 16-bit WAV that whisper-cli reads.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "whisper/runner/whisper_state.h"

namespace qv::whisper {

// "-y -hide_banner -loglevel error [-ss S] -i source -vn [-t D] -ar 16000 -ac 1 -c:a pcm_s16le wav";
// without a start the end is not used. Times with three decimals.
std::vector<std::string> extraction_args(const std::filesystem::path& source,
                                         const std::filesystem::path& wav,
                                         std::optional<double> start_seconds,
                                         std::optional<double> end_seconds);

// Runs ffmpeg as the state's child. Errors: "Erro ao executar ffmpeg: {}", "Transcrição cancelada.",
// "Falha ao extrair áudio: {}" (the last three error lines, the last first).
Result<void> extract_audio(const std::filesystem::path& ffmpeg, std::vector<std::string> args,
                           WhisperState& state);

}  // namespace qv::whisper
