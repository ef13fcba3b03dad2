#pragma once
#include "shell/states.h"

namespace qv {

// Creates the managed states in their fixed order, loading each from its store.
void create_managed_states(ManagedStates& states);

}  // namespace qv
