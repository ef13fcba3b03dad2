/*
 * Decides what a page may do in two steps. The window's label and the page's address together give
 * a capability, and the capability is then tested against the operation asked for. Both label and
 * address must fit, and whatever matches no rule gets nothing.
 */
#include "desktop/acl.h"

#include <array>
#include <cctype>

namespace qv::desktop {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr clamps the length, so a text shorter than the prefix compares unequal instead of
    // throwing.
    return text.substr(0, prefix.size()) == prefix;
}

// "http://127.0.0.1:" followed by a port and then the end or a path.
bool is_embed_server_page(std::string_view uri) {
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (!starts_with(uri, prefix)) return false;
    std::size_t i = prefix.size(), digits = 0;
    while (i < uri.size() && std::isdigit(static_cast<unsigned char>(uri[i]))) ++i, ++digits;
    // The character after the digits must end the port: "8080/x" passes, while "8080x" and an
    // empty port do not.
    return digits > 0 && digits <= 5 && (i == uri.size() || uri[i] == '/' || uri[i] == '?' || uri[i] == '#');
}

bool is_local_window(std::string_view label) {
    return label == "main" || label == "moments-popout" || starts_with(label, "live-clip-popout-");
}

bool is_remote_window(std::string_view label) {
    return label == "main" || label == "twitch-embed";
}

}  // namespace

bool is_app_page(std::string_view uri) {
    // The slash is part of the prefix, so a longer host that merely begins with "localhost" does
    // not match.
    return starts_with(uri, "app://localhost/") || uri == "app://localhost";
}

Capability capability_for(std::string_view window_label, std::string_view page_uri) {
    // "main" is in both label lists, so there the address decides. A "twitch-embed" window showing
    // an app page fits neither rule and gets None.
    if (is_local_window(window_label) && is_app_page(page_uri)) return Capability::Local;
    if (is_remote_window(window_label) && is_embed_server_page(page_uri)) return Capability::Remote;
    return Capability::None;
}

bool allows_core_commands(Capability capability) {
    return capability == Capability::Local;
}

bool allows_shell_operation(Capability capability, std::string_view operation) {
    static constexpr std::array<std::string_view, 4> event_operations = {"event|emit", "event|emit_to",
                                                                         "event|listen", "event|unlisten"};
    bool is_event = false;
    for (auto op : event_operations) is_event = is_event || op == operation;
    // Remote pages get exact names only, so a new "event|" operation stays closed to them until it
    // is listed above, while local pages get it through their prefix.
    if (capability == Capability::Remote) return is_event;
    if (capability == Capability::None) return false;
    static constexpr std::array<std::string_view, 9> local_areas = {
        "event|", "app|", "path|", "window|", "webview|", "autostart|", "dialog|", "opener|", "updater|"};
    // Each area ends in '|', so "app|" does not also admit an area whose name only starts with
    // "app".
    for (auto area : local_areas)
        if (starts_with(operation, area)) return true;
    return false;
}

}  // namespace qv::desktop
