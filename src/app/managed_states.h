#pragma once
#include "shell/states.h"

namespace qv {

// Creates the managed states in their fixed order, loading each from its store. With
// `library_on_worker` the library is read on a thread of its own and held for it until setup_app has
// reconciled it (LibraryState::load_on_worker), so the window need not wait for a large library.
void create_managed_states(ManagedStates& states, bool library_on_worker = false);

}  // namespace qv
