#pragma once
// The static application context: identity and the main window, fixed when the program is built.
#include <string>
#include <vector>

#include "desktop/desktop.h"

namespace qv {

struct AppContext {
    desktop::WindowSpec main_window;
    // Delivery networks whose media the previews load straight from the platform.
    std::vector<std::string> platform_media_origins;
};

AppContext build_app_context();

}  // namespace qv
