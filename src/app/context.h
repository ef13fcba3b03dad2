#pragma once
// The static application context: identity and the main window, fixed when the program is built.
#include "desktop/desktop.h"

namespace qv {

struct AppContext {
    desktop::WindowSpec main_window;
};

AppContext build_app_context();

}  // namespace qv
