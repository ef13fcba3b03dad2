#include "app/setup.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "activity/system_description.h"
#include "app/startup_cleanup.h"
#include "auth/session_refresh.h"
#include "caption_burn/runner.h"
#include "chat_pulse/pulse_state.h"
#include "connectivity/connectivity.h"
#include "desktop/desktop.h"
#include "desktop/media_server.h"
#include "editor/runner.h"
#include "editor/staging.h"
#include "embed_server/embed_server.h"
#include "library/dispatcher.h"
#include "library/folder_commands.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "library/reconcile.h"
#include "live_monitor/monitor_loop.h"
#include "merge/runner.h"
#include "process/spawn.h"
#include "recording/mod.h"
#include "runtime/task.h"
#include "settings/app_config.h"
#include "settings/paths.h"
#include "shell/app_state.h"
#include "sprites/sprites_state.h"
#include "storage/disk_watch.h"
#include "tools/dependencies.h"
#include "tools_install/tool_files.h"
#include "updater/updater.h"

namespace qv {

namespace {

// Automation only: a sleeping child registered as the running job, so tests can watch shut-down kill it.
void start_stand_in_job(LibraryState& library) {
    const char* wanted = std::getenv("QV_AUTOMATION_STAND_IN_JOB");
    if (wanted == nullptr || std::strcmp(wanted, "1") != 0) return;
    {
        std::lock_guard lock(library.running_mutex);
        library.running.item_id = "automation-stand-in";
    }
    auto sleeper = std::make_shared<process::SpawnOptions>();
    sleeper->program = "/bin/sleep";
    sleeper->args = {"600"};
    sleeper->publish = process::publish_pid_into(library.running_mutex, library.running.child_pid);
    runtime::LongTask([sleeper](std::stop_token) { (void)process::run_child(std::move(*sleeper)); }).detach();
}

// The library's start-up steps, in their order, on the thread that loaded it: nothing else reaches the
// list until they are done (LibraryState::finish_loading). `staged` are the editor's leftover files of
// the last run, listed before any command could stage a new one.
void settle_library_at_start(ManagedStates& states, bool content_changed,
                             const std::vector<std::filesystem::path>& staged) {
    auto& library = states.get<LibraryState>();
    if (content_changed) library::reload_library(library);
    (void)library::reconcile_library(states, library::ReconcileMoment::AtStart);
    // Files staged or compiled for an edit of the last run are of no use now, unless an edit still
    // waiting for the dispatcher names them; subfolders are kept.
    std::set<std::filesystem::path> in_use;
    if (auto content = settings::resolve_content_dir()) {
        auto locked = library.lock_items();
        in_use = files_of_waiting_edits(locked.list(), *content);
    }
    remove_files_except(staged, in_use);
}

// The web view may load the content folder and the data root's media folders, nothing else of it.
void open_media_scope() {
    if (auto root = settings::resolve_data_root()) {
        desktop::protect_media_root(*root);
        for (const char* folder : {"fonts", "assets", "overlays", "audios", "region-videos"})
            desktop::allow_media_folder(*root / folder);
    }
    if (auto content = settings::resolve_content_dir()) desktop::allow_media_folder(*content);
}

}  // namespace

void setup_app(ManagedStates& states, const SetupOptions& options) {
    set_backend_connected(states.get<AppState>(), true);
    runtime::LongTask([&states](std::stop_token stop) { sprites::run_sprite_worker(states, stop); }).detach();
    runtime::LongTask([&states](std::stop_token stop) {
        chat_pulse::run_chat_pulse_task(states, stop);
    }).detach();
    if (options.automation) start_stand_in_job(states.get<LibraryState>());
    repair_secret_permissions(secret_store_paths());
    if (settings::load_app_config().ui_prefs.start_maximized) desktop::maximize_window("main");
    tools::emit_dependency_status(tools::read_dependency_status());
    const bool content_changed = check_content_override();
    // The folders belong to the content folder too: those of one no longer in force would make the
    // reconcile take every item out of its folder.
    if (content_changed) states.get<FoldersState>().reload_folders();
    open_media_scope();
    (void)library::check_folder_paths(states.get<FoldersState>());
    library::open_folders_to_media(states.get<FoldersState>(), desktop::allow_media_folder);
    std::vector<std::filesystem::path> staged;
    for (auto folder : {editor::editor_temp_dir(), editor::editor_compiled_dir()})
        if (folder)
            for (auto& file : folder_files(*folder)) staged.push_back(std::move(file));
    // Every task below that reaches the list waits for these; so do the page's commands, while the
    // window and its page start loading.
    states.get<LibraryState>().finish_loading([&states, content_changed, staged = std::move(staged)] {
        settle_library_at_start(states, content_changed, staged);
    });
    // A failure leaves the port empty; get_embed_server_port then answers null.
    (void)embed_server::start_embed_server(states.get<EmbedServerState>());
    // Backups of tools that were replaced while running are free to go now.
    if (auto tools_folder = tools::tools_dir()) tools_install::remove_old_binaries(*tools_folder);
    remove_unreferenced_region_videos(std::chrono::system_clock::now());
    runtime::LongTask([&states](std::stop_token) {
        recording::finalize_interrupted_recordings(states);
    }).detach();
    runtime::LongTask([&states](std::stop_token) { library::adopt_orphan_job_folders(states); }).detach();
    runtime::LongTask([&states](std::stop_token stop) {
        live_monitor::run_live_monitor(states, stop);
    }).detach();
    runtime::LongTask([&states](std::stop_token) {
        auth::refresh_session_periodically(states.get<AuthState>());
    }).detach();
    runtime::LongTask([&states](std::stop_token) {
        connectivity::watch_connectivity(states.get<ConnectivityState>(), states.get<AuthState>());
    }).detach();
    runtime::LongTask([&states](std::stop_token stop) {
        storage::watch_disk_space(
            states.get<LibraryState>(),
            [&states](const std::string& id) { (void)recording::stop_recording_by_id(states, id); }, stop);
    }).detach();
    // Reads system files and runs two programs: once, off the main thread, for the activity details.
    std::thread(activity::describe_system).detach();
    startup_update_check(states.get<UpdaterState>());
    runtime::LongTask([&states](std::stop_token) { library::backfill_item_dimensions(states); }).detach();
    library::edit_job_runners().merge = merge::run_merge_job;
    library::edit_job_runners().editor = editor::run_editor_job;
    library::edit_job_runners().caption = caption_burn::run_caption_job;
    runtime::LongTask([&states](std::stop_token stop) { library::run_dispatcher(states, stop); }).detach();
}

}  // namespace qv
