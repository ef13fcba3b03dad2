#pragma once
// Native dialogs for the page: message, confirmation and file pickers. Main thread only.
#include <gtk/gtk.h>
#include <functional>
#include <optional>
#include <string>

#include "base/json.h"

namespace qv::desktop {

// Shows a message and returns at once.
void show_message_dialog(GtkWindow* parent, const std::string& text);

// Asks a yes/no question; `answer` runs when the user responds.
void ask_confirmation(GtkWindow* parent, const std::string& text, std::function<void(bool)> answer);

// File pickers. `options`: title, directory (bool), multiple (bool), defaultPath, filters [{name,
// extensions}]. `answer` gets the chosen path (or list of paths when multiple), or null when cancelled.
void pick_file_to_open(GtkWindow* parent, const Json& options, std::function<void(Json)> answer);
void pick_file_to_save(GtkWindow* parent, const Json& options, std::function<void(Json)> answer);

}  // namespace qv::desktop
