#pragma once
// The library's command rows: "get_library", "list_folders", "list_folder_strays".
#include <vector>

#include "shell/command.h"

namespace qv::library {

std::vector<CommandDef> library_commands();

}  // namespace qv::library
