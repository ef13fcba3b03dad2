#pragma once
// "transcribe_video" {options} (on the worker pool; the transcript or an error text) and
// "cancel_transcription" {} (synchronous; null).
#include <vector>

#include "shell/command.h"

namespace qv::whisper {

std::vector<CommandDef> transcription_commands();

}  // namespace qv::whisper
