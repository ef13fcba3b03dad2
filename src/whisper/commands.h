#pragma once
// The interface's commands of the transcription components: "get_whisper_status", the program, model
// and alignment installers, and the removals. Installs and removals run one at a time; another asked
// for meanwhile is refused, since they share the components' folders and temporary files.
#include <string>
#include <vector>

#include "shell/command.h"

namespace qv::whisper {

// "Já existe uma instalação da transcrição em andamento. Aguarde ela terminar."
std::string whisper_install_busy_text();

std::vector<CommandDef> whisper_commands();

}  // namespace qv::whisper
