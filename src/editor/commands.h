#pragma once
// The editor's commands: "start_editor", "stage_editor_file", "cleanup_editor_source",
// "attach_editor_chat", "attach_editor_captions", "get_caption_recipe".
#include <vector>

#include "shell/command.h"

namespace qv::editor {

std::vector<CommandDef> editor_commands();

}  // namespace qv::editor
