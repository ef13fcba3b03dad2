#pragma once
#include "shell/states.h"

namespace qv {

struct SetupOptions {
    bool automation = false;
};

// Runs once on the main thread after "main" exists.
void setup_app(ManagedStates& states, const SetupOptions& options);

}  // namespace qv
