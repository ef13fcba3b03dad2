#pragma once
// "transcribe_video": one file, or a range of it, to timed segments and, on request, aligned words.
// The sound goes through a WAV work file in "whisper_temp" (under the data root) that lives only for
// the run; nothing is stored. Blocking: run it on the worker pool.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "whisper/runner/options.h"
#include "whisper/runner/whisper_state.h"
#include "whisper/transcript/transcript.h"

namespace qv::whisper {

// "whisper_temp" under the data root, created with its parents;
// "Erro ao criar diretório temp do whisper: {}".
Result<std::filesystem::path> whisper_temp_dir();

// The "--dtw" preset of a model id: tiny, base, small, medium as they are, large-v3 "large.v3",
// large-v3-turbo "large.v3.turbo", none for any other.
std::optional<std::string> dtw_preset(std::string_view model);

// Letters, digits, ".", "_" and "-", without "..": the id is part of a file name.
bool is_safe_model_id(std::string_view model);

// The runtime library and the language's model are installed (the language must be a valid code).
bool align_model_available(const std::filesystem::path& tools, std::string_view language);

// Events ("whisper://transcribe"): extracting 0, transcribing 0, the program's percents, transcribing 0
// again before a retry, done 100. Errors are the answer, e.g. "Transcrição cancelada.".
Result<TranscriptResult> transcribe_video(const TranscribeOptions& options, WhisperState& state);

}  // namespace qv::whisper
