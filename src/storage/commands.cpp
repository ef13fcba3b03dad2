/*
 * Binds command names to the storage functions and turns their results into JSON. Failures pass
 * out through TRY, and handlers with nothing to report answer null. Handlers that need shared
 * state take it from the CommandContext, and storage_commands returns the rows with the folder
 * check built into the one that changes the path.
 */
#include "storage/commands.h"

#include "base/utf8.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "settings/disk_space.h"
#include "settings/paths.h"
#include "storage/clear_content.h"
#include "storage/storage_stats.h"

namespace qv::storage {

namespace {

struct ContentPathArgs {
    std::string path;
};

// JSON text must be UTF-8 while a POSIX path may hold other bytes, hence the lossy conversion.
Result<Json> get_content_path(CommandContext&) {
    return Json(path_text_lossy(TRY(settings::resolve_content_dir())));
}

Result<Json> default_content_path(CommandContext&) {
    return Json(path_text_lossy(TRY(settings::default_content_dir())));
}

Result<Json> get_storage_stats(CommandContext& context) {
    // Works on snapshots of both lists, so the files are measured without holding a library or
    // folder lock. No cache is passed, so sizes are read afresh.
    auto items = context.state<LibraryState>().snapshot_items();
    return storage_stats_json(compute_storage_stats(context.state<FoldersState>().snapshot_folders(), items));
}

Result<Json> get_disk_status(CommandContext&) {
    return settings::disk_status_json(settings::read_disk_status());
}

Result<Json> open_content_dir_command(CommandContext&) {
    TRY(open_content_dir());
    return Json(nullptr);
}

Result<Json> clear_all_content_command(CommandContext& context) {
    TRY(clear_all_content(context.states));
    return Json(nullptr);
}

}  // namespace

std::vector<CommandDef> storage_commands(PrepareFolder prepare) {
    // The lambda captures `prepare` by value because the returned row outlives this call.
    auto set_path = [prepare](CommandContext& context, const ContentPathArgs& args) {
        return set_content_path(context.states, args.path, prepare);
    };
    // A new content folder loads and reconciles the whole library, and the figures read every item: both
    // run on the worker pool.
    return {
        command("get_content_path", CommandKind::Sync, get_content_path),
        command("default_content_path", CommandKind::Sync, default_content_path),
        command<ContentPathArgs>("set_content_path", CommandKind::Sync, set_path,
                                 arg("path", &ContentPathArgs::path))
            .on_pool(),
        command("open_content_dir", CommandKind::Sync, open_content_dir_command),
        command("get_storage_stats", CommandKind::Sync, get_storage_stats).on_pool(),
        command("get_disk_status", CommandKind::Sync, get_disk_status),
        command("clear_all_content", CommandKind::Async, clear_all_content_command),
    };
}

}  // namespace qv::storage
