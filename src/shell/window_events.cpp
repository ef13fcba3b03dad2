#include "shell/window_events.h"

#include "library/library_state.h"
#include "library/operations.h"
#include "process/kill.h"
#include "shell/app_state.h"

namespace qv {

namespace {

void kill_all(std::mutex& mutex, std::map<std::string, std::vector<pid_t>>& children) {
    std::lock_guard lock(mutex);
    for (const auto& [id, pids] : children)
        for (pid_t pid : pids) process::kill_child_process(pid);
    children.clear();
}

}  // namespace

void handle_main_close_request(ManagedStates& states, const WindowHost& windows) {
    auto& library = states.get<LibraryState>();
    {
        std::lock_guard lock(library.running_mutex);
        if (library.running.child_pid) process::kill_child_process(*library.running.child_pid);
    }
    library::kill_all_recordings(library);
    kill_all(library.import_children_mutex, library.import_children);
    library::cancel_interrupted_jobs(library);
    set_backend_connected(states.get<AppState>(), false);
    for (const auto& label : windows.labels())
        if (label != "main") windows.close(label);
}

}  // namespace qv
