/*
 * Validates a request to import a local video, sets up its folder, library item and activity
 * event, and starts the import on a detached task. The setup runs in the caller's thread, so an
 * unusable source is answered as an error before a task exists. The resulting job carries paths,
 * cuts and stop token to run_upload_job, and one item id links the library item, the activity
 * event and the import maps. Registration in those maps has to come before the task starts,
 * because pids are published only for a registered import.
 */
#include "upload/mod.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "activity/activity_log.h"
#include "base/utf8.h"
#include "library/item.h"
#include "library/library_state.h"
#include "library/naming.h"
#include "library/operations.h"
#include "runtime/task.h"
#include "settings/disk_space.h"
#include "settings/paths.h"

namespace qv::upload {

namespace fs = std::filesystem;

namespace {

// Blank text becomes none, so a cut field holding just spaces does not count as a cut; run_passes
// first looks at whether the fields are present.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Only a regular file (links followed) is imported: ffmpeg would wait forever on a FIFO, read a device
// without end, and a folder is nothing to import.
Result<fs::path> checked_source(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return error(kSourceNotFound);
    if (!S_ISREG(info.st_mode)) return error(kSourceNotAFile);
    // Absolute, so ffmpeg (started in the tools folder) reads this very file and never takes a name
    // such as "concat:…" or "http:…" for another protocol.
    std::error_code failure;
    fs::path absolute = fs::absolute(path, failure);
    if (failure) return error(kSourceNotFound);
    return absolute;
}

std::string title_for(const std::string& title, const std::string& source_path) {
    std::string trimmed = trim_white_space(title);
    if (!trimmed.empty()) return trimmed;
    std::string stem = path_text_lossy(fs::path(source_path).stem());
    return stem.empty() ? "Upload" : stem;
}

}  // namespace

Result<UploadJob> prepare_upload(ManagedStates& states, const StartUploadArgs& args) {
    const std::string source_path = trim_white_space(args.source_path);
    fs::path source = TRY(checked_source(source_path));
    std::string title = title_for(args.title, source_path);
    auto cut_start = trimmed_or_none(args.cut_start);
    auto cut_end = trimmed_or_none(args.cut_end);

    // Checked before the folder and the item are created, so a failure here leaves neither behind.
    TRY(settings::check_job_disk_space());
    const fs::path content = TRY(settings::ensure_content_dir());
    std::string folder = TRY(library::create_item_job_folder(states.get<LibraryState>(), content,
                                                             library::sanitize_file_name(title),
                                                             "Erro ao criar pasta do upload"));

    auto& library = states.get<LibraryState>();
    library::LibraryItem item;
    item.id = library::new_item_id();
    // The folder name is also the file's stem: "Clip" gives "Clip/Clip.mp4", relative to the
    // content folder. run_upload_job builds the same path, so the two must change together.
    item.file_name = folder + "/" + folder + ".mp4";
    item.type = library::ItemType::Upload;
    item.status = library::ItemStatus::Processing;
    item.date = library::now_rfc3339();
    item.cut_start = cut_start;
    item.cut_end = cut_end;
    if (args.automation_id) {
        item.automation.emplace();
        item.automation->end = args.automation_id;
    }
    {
        auto locked = library.lock_items();
        item.title = library::unique_item_title(locked.list(), title);
    }
    // Copied out now because the item is moved into the library next, while its id and title are
    // still needed below.
    const std::string id = item.id;
    const std::string item_title = item.title;
    TRY(library::add_library_item(library, std::move(item)));

    if (states.has<ActivityState>())
        activity::begin_activity(states.get<ActivityState>(), activity::ActivityKind::Upload, id, item_title,
                                 std::nullopt);

    std::stop_source stop;
    {
        // Copies of a stop_source share one state, so a stop requested through the map's entry
        // reaches the token in the job. The empty pid list is filled by publish_import_pid once a
        // pass runs.
        std::lock_guard lock(library.import_children_mutex);
        library.import_stops.insert_or_assign(id, stop);
        library.import_children[id] = {};
    }
    return UploadJob{.states = &states,
                     .source = std::move(source),
                     .item_id = id,
                     .folder = std::move(folder),
                     .cut_start = std::move(cut_start),
                     .cut_end = std::move(cut_end),
                     .stop = stop.get_token()};
}

Result<std::string> start_upload(ManagedStates& states, const StartUploadArgs& args) {
    UploadJob job = TRY(prepare_upload(states, args));
    std::string id = job.item_id;
    // The task's own stop token is ignored; the job carries the one registered for the item. The
    // outcome can be dropped because run_upload_job does the finishing steps itself.
    runtime::LongTask([job = std::move(job)](std::stop_token) mutable {
        (void)run_upload_job(std::move(job));
    }).detach();
    return id;
}

std::vector<CommandDef> upload_commands() {
    return {
        command<StartUploadArgs>(
            "start_upload", CommandKind::Async,
            [](CommandContext& context, const StartUploadArgs& args) {
                return start_upload(context.states, args);
            },
            arg("sourcePath", &StartUploadArgs::source_path), arg("title", &StartUploadArgs::title),
            arg("cutStart", &StartUploadArgs::cut_start), arg("cutEnd", &StartUploadArgs::cut_end),
            arg("automationId", &StartUploadArgs::automation_id)),
    };
}

}  // namespace qv::upload
