#include "app/managed_states.h"

#include "library/library_state.h"
#include "shell/app_state.h"
#include "updater/updater.h"

namespace qv {

void create_managed_states(ManagedStates& states) {
    states.emplace<AppState>();
    states.emplace<LibraryState>();
    states.emplace<UpdaterState>();
}

}  // namespace qv
