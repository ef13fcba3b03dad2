#pragma once
// The window-event hook: closing "main" stops every running job before the window goes.
#include <functional>
#include <string>
#include <vector>

#include "shell/states.h"

namespace qv {

struct WindowHost {
    std::function<std::vector<std::string>()> labels;
    std::function<void(const std::string&)> close;
};

void handle_main_close_request(ManagedStates& states, const WindowHost& windows);

}  // namespace qv
