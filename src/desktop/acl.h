#pragma once
// Which shell operations a page may use, by the label of its window and the address of its page.
#include <string_view>

namespace qv::desktop {

enum class Capability {
    None,    // nothing at all
    Local,   // embedded pages: core commands and the shell operations of the interface
    Remote,  // pages of the local embed server: events only
};

// A page of the program's own scheme ("app://localhost/...").
bool is_app_page(std::string_view page_uri);

Capability capability_for(std::string_view window_label, std::string_view page_uri);

bool allows_core_commands(Capability capability);

// `operation` is "area|name", e.g. "event|emit", "window|minimize", "webview|create".
bool allows_shell_operation(Capability capability, std::string_view operation);

}  // namespace qv::desktop
