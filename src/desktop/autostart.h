#pragma once
// Start at login through an XDG autostart desktop entry.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace qv::desktop {

// $XDG_CONFIG_HOME/autostart/Quorvanto.desktop (or ~/.config/autostart/...).
std::filesystem::path autostart_entry_path();
// The entry's text for `program` (the running executable).
std::string autostart_entry_text(const std::string& program);

Result<void> enable_autostart();
Result<void> disable_autostart();
bool autostart_enabled();

}  // namespace qv::desktop
