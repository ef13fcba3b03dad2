#pragma once
// The interface's commands that install the media tools: "install_dependencies" and
// "update_dependency". One install runs at a time; a second one asked for meanwhile is refused, since
// both would share the tools folder's temporary files.
#include <string>
#include <vector>

#include "shell/command.h"

namespace qv::tools_install {

// "Já existe uma instalação de ferramentas em andamento. Aguarde ela terminar."
std::string install_busy_text();

std::vector<CommandDef> tools_install_commands();

}  // namespace qv::tools_install
