#include "app/setup.h"

#include <cstdlib>
#include <cstring>

#include "library/library_state.h"
#include "process/spawn_group.h"
#include "shell/app_state.h"

namespace qv {

namespace {

// Automation only: a sleeping child registered as the running job, so tests can watch shut-down kill it.
void start_stand_in_job(LibraryState& library) {
    const char* wanted = std::getenv("QV_AUTOMATION_STAND_IN_JOB");
    if (wanted == nullptr || std::strcmp(wanted, "1") != 0) return;
    auto pid = process::spawn_in_own_group({"/bin/sleep", "600"});
    if (!pid) return;
    std::lock_guard lock(library.running_mutex);
    library.running.item_id = "automation-stand-in";
    library.running.child_pid = *pid;
}

}  // namespace

void setup_app(ManagedStates& states, const SetupOptions& options) {
    set_backend_connected(states.get<AppState>(), true);
    if (options.automation) start_stand_in_job(states.get<LibraryState>());
}

}  // namespace qv
