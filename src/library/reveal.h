#pragma once
// Showing an item's files in the desktop's file manager.
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "shell/states.h"

namespace qv::library {

// The item's job folder (a recording's, not its live subfolder). "Este item ainda não tem arquivo em
// disco." for an unknown id or an item without a file.
Result<void> reveal_library_item(ManagedStates& states, std::string_view id);

// "O caminho não existe mais no disco." when the path is gone; "Erro ao abrir: {}" when the desktop
// cannot show it.
Result<void> open_in_file_manager(const std::filesystem::path& path);

// Opens the path with the desktop's default application; the system's text when the path has no
// metadata or the opener fails, for callers that word their own message.
Result<void> open_path_if_exists(const std::filesystem::path& path);

}  // namespace qv::library
