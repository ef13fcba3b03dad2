#pragma once
// Our desktop layer over GTK 3 and WebKitGTK: windows with labels, the command bridge, events to every
// window, the embedded UI under the "app" scheme and the checks of what each page may call.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command.h"

namespace qv::desktop {

enum class WindowEvent { CloseRequested, Destroyed };

struct WindowSpec {
    std::string label;
    std::string url;  // "app://localhost/..." for embedded pages
    std::string title;
    int width = 1280;
    int height = 800;
    int min_width = 600;
    int min_height = 400;
};

struct DesktopConfig {
    std::string app_id;
    bool automation = false;
    WindowSpec main_window;
    std::vector<std::string> platform_media_origins;  // allowed media and fetches
    std::vector<std::string> connect_origins;         // allowed fetches and WebSockets only
    // A JSON object handed to the program's pages as window.__qvServiceUrls; empty: none.
    std::string page_service_urls;
    std::function<bool(Invocation)> on_invoke;                                   // the dispatcher
    std::function<void(const std::string& label, WindowEvent)> on_window_event;  // the window-event hook
    std::function<void()> on_ready;  // the setup hook, once "main" exists
    // The local embed server's origin, which pages may frame; empty when it is not bound.
    std::string embed_origin;
};

// Runs the GTK application until the last window has closed; returns the exit status.
// Takes the user's locale for texts and dialogs, but keeps numbers in the C form for the whole
// process: numbers handed to tools, filter graphs and stores must never get a decimal comma.
// Call first, before any other thread starts; GTK is told not to set the locale again.
void adopt_user_locale();

int run_desktop(DesktopConfig config);

// Main thread only, while the desktop runs.
std::vector<std::string> window_labels();
void close_window(const std::string& label);
void maximize_window(const std::string& label);
// Un-minimises, shows and focuses a window, in that order; nothing when it does not exist.
void present_window(const std::string& label);

// The page-side bridge injected into every embedded page before its own scripts.
const char* bridge_script();
// The page's state reader (a worker, served at kStateReaderPath): fetches a state event's text and
// reads only the elements that changed since the last one.
const char* state_reader_script();
inline constexpr std::string_view kStateReaderPath = "/__qv/state-reader.js";
inline constexpr std::string_view kStatePath = "/__qv/state/";

}  // namespace qv::desktop
