/*
 * Shuts down work when the main window is asked to close. Child processes are killed first, then
 * interrupted jobs are cancelled, the backend is marked disconnected, and the remaining windows
 * are closed.
 */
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
    // Cleared under the same lock as the kills, so a repeated close request does not signal these
    // process ids again.
    children.clear();
}

void kill_one(std::mutex& mutex, const std::optional<pid_t>& child) {
    std::lock_guard lock(mutex);
    if (child) process::kill_child_process(*child);
}

}  // namespace

void handle_main_close_request(ManagedStates& states, const WindowHost& windows) {
    auto& library = states.get<LibraryState>();
    kill_one(library.running_mutex, library.running.child_pid);
    library::kill_all_recordings(library);
    kill_all(library.import_children_mutex, library.import_children);
    kill_one(library.sprite_child_mutex, library.sprite_child);
    library::cancel_interrupted_jobs(library);
    set_backend_connected(states.get<AppState>(), false);
    // "main" is skipped because its own close request led here.
    for (const auto& label : windows.labels())
        if (label != "main") windows.close(label);
}

}  // namespace qv
