/*
 * Switches the program to another content folder and opens the current one in the file manager.
 * set_content_path refuses while work is under way, has the folder prepared, saves the setting,
 * and only then reloads the library and the folder list. Both are read from the configured place,
 * so reloading before the save would bring back the old content.
 */
#include "storage/content_folder.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "base/utf8.h"
#include "desktop/media_server.h"
#include "library/folder_commands.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "library/reconcile.h"
#include "opener/opener.h"
#include "settings/app_config.h"
#include "settings/paths.h"
#include "shell/events.h"

namespace qv::storage {

namespace {

namespace fs = std::filesystem;

constexpr const char* kJobsRunning =
    "Há jobs em andamento. Pare downloads, gravações ou edições antes de trocar a pasta.";

// fs::canonical fails for a path that does not exist; the path then stays as given, so a missing
// default folder can still be compared.
fs::path canonical_or_as_given(const fs::path& path) {
    std::error_code failed;
    fs::path canonical = fs::canonical(path, failed);
    return failed ? path : canonical;
}

bool any_running(std::mutex& mutex, const std::map<std::string, std::vector<pid_t>>& children,
                 const std::map<std::string, std::stop_source>& stops) {
    std::lock_guard lock(mutex);
    // An import counts as running with a stop source alone, even when it has no child process
    // listed.
    return !children.empty() || !stops.empty();
}

}  // namespace

Result<void> refuse_while_jobs_run(ManagedStates& states) {
    auto& library = states.get<LibraryState>();
    {
        std::lock_guard lock(library.running_mutex);
        if (library.running.item_id) return error(kJobsRunning);
    }
    {
        std::lock_guard lock(library.job_handles_mutex);
        if (!library.job_handles.empty()) return error(kJobsRunning);
    }
    if (any_running(library.import_children_mutex, library.import_children, library.import_stops))
        return error(kJobsRunning);
    auto items = library.snapshot_items();
    bool waiting = std::any_of(items.begin(), items.end(), [](const library::LibraryItem& item) {
        return item.status == library::ItemStatus::Queued || item.status == library::ItemStatus::Processing;
    });
    if (waiting) return error(kJobsRunning);
    return {};
}

Result<Json> set_content_path(ManagedStates& states, const std::string& path, const PrepareFolder& prepare) {
    // Comes before `prepare`, which may create the folder, so a change refused here leaves no
    // trace on disk.
    TRY(refuse_while_jobs_run(states));
    std::string trimmed = trim_white_space(path);
    if (trimmed.empty()) return error("Caminho vazio");
    TRY(prepare(trimmed));

    // The folder exists now, so the canonical form is absolute and has no verbatim prefix to strip.
    fs::path chosen = canonical_or_as_given(fs::path(trimmed));
    std::string chosen_text = path_text_lossy(chosen);
    desktop::allow_media_folder(chosen);

    auto default_dir = settings::default_content_dir();
    // Both sides are canonical, so reaching the default folder through a link or a ".." still
    // counts as the default. If the default cannot be resolved, the choice is stored as an
    // override.
    bool is_default = default_dir && canonical_or_as_given(*default_dir) == chosen;
    // A failed save returns here, before anything is reloaded, so the library in memory stays as
    // it was.
    TRY(settings::update_app_config([&](settings::AppConfig& config) {
        if (is_default)
            config.content_dir_override.reset();
        else
            config.content_dir_override = chosen_text;
    }));

    library::reload_library(states.get<LibraryState>());
    auto& folders = states.get<FoldersState>();
    folders.reload_folders();
    (void)library::check_folder_paths(folders);
    library::emit_folders_changed(folders.snapshot_folders());
    (void)library::reconcile_library(states, library::ReconcileMoment::AfterContentChange);

    emit_event("content-path://changed", Json(chosen_text));
    return Json(chosen_text);
}

Result<void> open_content_dir() {
    fs::path content = TRY(settings::resolve_content_dir());
    std::error_code failed;
    // An error from exists reads as missing; create_directories then resets `failed` and accepts a
    // folder that is already there.
    if (!fs::exists(content, failed)) {
        fs::create_directories(content, failed);
        if (failed) return error("Erro ao criar pasta de conteúdo: " + failed.message());
    }
    if (auto opened = opener::open_folder(content); !opened)
        return error("Erro ao abrir pasta: " + opened.error_text());
    return {};
}

}  // namespace qv::storage
