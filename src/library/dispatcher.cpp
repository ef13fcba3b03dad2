/*
 * Takes queued items off the library list one by one and carries each to a final status.
 * pick_next_job copies what the job needs while it holds the list lock, run_library_job records
 * the running job so that others can cancel it, and run_branch hands it to the runner for its
 * kind. Nothing keeps a reference into the list while a job runs, since the item may be deleted
 * meanwhile; write_outcome therefore looks it up again by id. The functions at the end limit a
 * child process to some of the CPUs.
 */
#include "library/dispatcher.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "activity/activity_log.h"
#include "activity/activity_state.h"
#include "library/download_job.h"
#include "library/item_paths.h"
#include "library/neighbours.h"
#include "library/operations.h"
#include "settings/paths.h"
#include "settings/performance.h"
#include "shell/events.h"
#include "tools/encoder.h"

namespace qv::library {

namespace {

namespace fs = std::filesystem;
using activity::ActivityKind;
using activity::ActivityStatus;

// Holds copies, because the list lock is released before the job starts. An empty job is a valid
// pick: the edit item carries nothing to run, and run_library_job ends it as an error instead of
// leaving it queued.
struct PickedJob {
    std::optional<LibraryJob> job;
    std::string item_id;
    std::string title;
    std::string folder_name;
    std::optional<StampedAnnouncement> announcement;
};

// Items of other types are passed over by the picker even when their status is Queued.
bool dispatched_type(ItemType type) {
    return type == ItemType::Download || type == ItemType::Edit;
}

// The oldest queued download or edit item (the list is newest first), marked processing. Its save's
// failure would be dropped, so the job does not wait for it: the list's worker writes it beside the job,
// before the save of the outcome.
std::optional<PickedJob> pick_next_job(LibraryState& library) {
    auto locked = library.lock_items();
    auto& items = locked.list();
    auto found = std::find_if(items.rbegin(), items.rend(), [](const LibraryItem& item) {
        return item.status == ItemStatus::Queued && dispatched_type(item.type);
    });
    if (found == items.rend()) return std::nullopt;
    found->status = ItemStatus::Processing;
    PickedJob picked{library_job_of(*found), found->id, found->title, job_folder_name(*found), {}};
    locked.save_behind();  // the list in memory and the events go on as if saved
    // Built while the lock is still held, so it describes the list with this item processing.
    // run_dispatcher sends it after the lock is gone.
    picked.announcement = announcement_under_lock(library, locked);
    return picked;
}

// Editor jobs, caption jobs and an item without a job all count as Render.
ActivityKind activity_kind_of(const std::optional<LibraryJob>& job) {
    if (job && std::holds_alternative<MergeJob>(*job)) return ActivityKind::Merge;
    if (job && std::holds_alternative<DownloadJob>(*job)) return ActivityKind::Download;
    return ActivityKind::Render;
}

// A download names no encoder; an item without a job still names the current one.
std::optional<std::string> activity_encoder_of(const std::optional<LibraryJob>& job) {
    if (job && std::holds_alternative<DownloadJob>(*job)) return std::nullopt;
    return std::string(tools::encoder_name(tools::encoder_for_jobs()));
}

// Null when the program registered no activity state; the callers then skip the activity log and
// the job runs all the same.
ActivityState* activity_state(ManagedStates& states) {
    return states.has<ActivityState>() ? &states.get<ActivityState>() : nullptr;
}

JobOutcome no_runner(std::string_view kind) {
    return JobOutcome::failed("Esta versão do programa ainda não executa trabalhos de " + std::string(kind) +
                              ". O item foi mantido na biblioteca.");
}

JobOutcome run_branch(const LibraryJob& job, JobContext& context) {
    const EditJobRunners& runners = edit_job_runners();
    if (auto* download = std::get_if<DownloadJob>(&job)) return run_download_job(*download, context);
    if (auto* edit = std::get_if<editor::EditorJob>(&job))
        return runners.editor ? runners.editor(*edit, context) : no_runner("edição");
    if (auto* caption = std::get_if<caption_burn::CaptionJob>(&job))
        return runners.caption ? runners.caption(*caption, context) : no_runner("legenda");
    // The other three alternatives are ruled out above, so this get cannot throw. A new
    // alternative in LibraryJob needs its own branch before this line.
    const auto& merge = std::get<MergeJob>(job);
    return runners.merge ? runners.merge(merge, context) : no_runner("mesclagem");
}

bool item_exists(LibraryState& library, const std::string& id) {
    return library.read_items([&](const std::vector<LibraryItem>& items) {
        return std::any_of(items.begin(), items.end(),
                           [&](const LibraryItem& item) { return item.id == id; });
    });
}

// The outcome written into the item, saved; answers the item's title then when it failed.
std::optional<std::string> write_outcome(LibraryState& library, const std::string& id,
                                         const std::string& folder_name, const JobOutcome& outcome) {
    auto locked = library.lock_items();
    auto& items = locked.list();
    auto found =
        std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id == id; });
    if (found == items.end()) return std::nullopt;  // deleted while it ran
    std::optional<std::string> failed_title;
    switch (outcome.end) {
        case JobOutcome::End::Done:
            found->status = ItemStatus::Complete;
            // Stored relative to the content folder: folder "a1" with thumbnail "a1.jpg" gives
            // "a1/a1.jpg". Without a thumbnail the old value is cleared, and the length and size
            // below are likewise overwritten even when the runner left them empty.
            found->thumbnail_file =
                outcome.output.thumbnail
                    ? std::optional<std::string>(folder_name + "/" + *outcome.output.thumbnail)
                    : std::nullopt;
            found->duration_seconds = outcome.output.duration_seconds;
            found->width = outcome.output.width;
            found->height = outcome.output.height;
            break;
        case JobOutcome::End::Failed:
            found->status = ItemStatus::Error;
            // Copied under the lock for the error event, so it is the title as it stands now and
            // not the one from the pick.
            failed_title = found->title;
            break;
        case JobOutcome::End::Cancelled:
            found->status = ItemStatus::Cancelled;
            break;
    }
    (void)locked.save();
    return failed_title;
}

ActivityStatus activity_status_of(JobOutcome::End end) {
    switch (end) {
        case JobOutcome::End::Done:
            return ActivityStatus::Success;
        case JobOutcome::End::Cancelled:
            return ActivityStatus::Cancelled;
        case JobOutcome::End::Failed:
            break;
    }
    return ActivityStatus::Error;
}

// An empty answer on failure is enough to switch pinning off, because pinned_cpus then finds no
// limit smaller than the list.
std::vector<int> own_cpus() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
    return cpus;
}

// Linux keeps the CPU mask per thread, so setting it for the process id alone would miss threads
// that already run.
std::vector<pid_t> threads_of(pid_t pid) {
    std::vector<pid_t> threads;
    std::error_code failure;
    // The child may exit during the scan. The error_code forms end the loop then, where the
    // throwing ones would raise an exception.
    for (fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/task", failure), end;
         !failure && entry != end; entry.increment(failure)) {
        const std::string name = entry->path().filename().string();
        pid_t thread = 0;
        auto [rest, parsed] = std::from_chars(name.data(), name.data() + name.size(), thread);
        // The whole name must be a number; one with trailing characters is skipped.
        if (parsed == std::errc() && rest == name.data() + name.size()) threads.push_back(thread);
    }
    // With no listing, at least the main thread is handled, whose id equals the process id.
    if (threads.empty()) threads.push_back(pid);
    return threads;
}

}  // namespace

std::optional<LibraryJob> library_job_of(const LibraryItem& item) {
    if (item.type == ItemType::Download)
        return DownloadJob{item.source_url.value_or(""), item.cut_start, item.cut_end, item.max_height};
    if (item.type != ItemType::Edit) return std::nullopt;
    if (item.editor_job) return *item.editor_job;
    if (item.caption_job) return *item.caption_job;
    if (item.merge_segments) return MergeJob{*item.merge_segments, item.merge_target};
    return std::nullopt;
}

std::string job_folder_name(const LibraryItem& item) {
    if (!item.file_name) return {};
    // For "a1/video.mp4" this gives "a1". Without a slash, find answers npos and substr takes the
    // whole name.
    return item.file_name->substr(0, item.file_name->find('/'));
}

// No lock guards this object, so the runners must be in place before the dispatcher's thread reads
// it.
EditJobRunners& edit_job_runners() {
    static EditJobRunners runners;
    return runners;
}

void run_dispatcher(ManagedStates& states, std::stop_token stop, DispatcherOptions options) {
    LibraryState& library = states.get<LibraryState>();
    while (!stop.stop_requested()) {
        auto picked = pick_next_job(library);
        if (!picked) {
            // Reached only when nothing is queued, so a backlog is worked off without waiting. A
            // false answer means stop; after a true one the list is searched again, since a wake
            // does not say which item is new.
            if (!library.wake.wait(stop)) return;
            continue;
        }
        announce_change(library, std::move(picked->announcement));
        if (auto* activity = activity_state(states))
            activity::begin_activity(*activity, activity_kind_of(picked->job), picked->item_id, picked->title,
                                     activity_encoder_of(picked->job));
        run_library_job(states, picked->job, picked->item_id, picked->folder_name, stop, options);
    }
}

void run_library_job(ManagedStates& states, const std::optional<LibraryJob>& job, const std::string& item_id,
                     const std::string& folder_name, std::stop_token stop, DispatcherOptions options) {
    LibraryState& library = states.get<LibraryState>();
    std::stop_source cancel;
    {
        std::lock_guard lock(library.running_mutex);
        library.running.item_id = item_id;
        // Copies of a stop_source share one state: a request made through the running record
        // reaches the token the runner holds.
        library.running.cancel = cancel;
        // Reset under the same lock as the id, so nobody reads the new item together with the
        // previous job's child.
        library.running.child_pid.reset();
    }
    // The dispatcher's own stop (the program ending, a test's end) stops the job the same way.
    std::stop_callback stop_job(stop, [cancel]() mutable { cancel.request_stop(); });

    JobOutcome outcome = JobOutcome::cancelled();
    auto content = settings::resolve_content_dir();
    // A delete that came between the pick and the running-job record above found nothing to cancel: it
    // has removed the item (or will fire the signal now recorded), so the job must not run.
    if (!item_exists(library, item_id) || cancel.stop_requested()) {
        outcome = JobOutcome::cancelled();
    } else if (!content) {
        outcome = JobOutcome::failed(content.error_text());
    } else if (!job) {
        outcome = JobOutcome::failed("Este item de edição não traz nenhum trabalho para executar.");
    } else if (!confined_relative_path(folder_name) || path_pieces(folder_name).size() != 1) {
        // The name is joined to the content folder below, so it must be a single piece: "a1"
        // passes, while "a1/b" has two pieces and ends here.
        outcome = JobOutcome::failed("A pasta do item é inválida: " + folder_name);
    } else {
        JobContext context{states, item_id, folder_name, *content / folder_name, cancel.get_token(), options};
        outcome = run_branch(*job, context);
        // A killed child usually makes its runner answer with a failure. The cancel overrides
        // that, and also a success that arrived just as the cancel fired.
        if (cancel.stop_requested()) outcome = JobOutcome::cancelled();
    }

    const auto failed_title = write_outcome(library, item_id, folder_name, outcome);
    // Comes after write_outcome, so the item already has its complete status when the sprites are
    // requested.
    if (outcome.end == JobOutcome::End::Done) request_item_sprites(item_id);
    announce_library(library);
    // The title is empty when the item was deleted during the run, and then no error event is sent
    // for it.
    if (outcome.end == JobOutcome::End::Failed && failed_title)
        emit_library_error(item_id, *failed_title, outcome.reason);
    if (auto* activity = activity_state(states)) {
        // Falls back to empty details when none were collected for this item.
        auto details =
            activity::take_activity_details(*activity, item_id).value_or(activity::RunningDetails{});
        std::optional<std::string> reason;
        if (outcome.end == JobOutcome::End::Failed) reason = outcome.reason;
        activity::finish_activity(*activity, item_id, activity_status_of(outcome.end), reason,
                                  std::move(details));
    }
    // Cleared last. A cancel that arrives after the outcome was written still finds this record,
    // but its signal no longer changes the result.
    std::lock_guard lock(library.running_mutex);
    library.running = RunningJob{};
}

// The pid goes with the mutex that guards it, the same one run_library_job holds when it resets
// the record.
process::PidPublisher running_job_pid_publisher(LibraryState& library) {
    return process::publish_pid_into(library.running_mutex, library.running.child_pid);
}

// With allowed {6, 2, 4, 0} and limit 2 the answer is {0, 2}. A limit of 0, or of 4 and more,
// gives an empty list, which the caller reads as leaving the child alone.
std::vector<int> pinned_cpus(const std::vector<int>& allowed, std::uint32_t limit) {
    if (limit == 0 || limit >= allowed.size()) return {};
    std::vector<int> sorted = allowed;
    std::sort(sorted.begin(), sorted.end());
    sorted.resize(limit);
    return sorted;
}

void pin_process_threads(pid_t pid) {
    // The kernel takes id 0 as the calling thread, so without this check a child that is not
    // running would get the dispatcher's own thread pinned.
    if (pid <= 0) return;
    auto limit = settings::cpu_limit_threads();
    if (!limit) return;
    auto cpus = pinned_cpus(own_cpus(), *limit);
    if (cpus.empty()) return;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu : cpus) CPU_SET(cpu, &pinned);
    // A thread may end between the listing and this call, so the result is ignored. Threads the
    // child starts later inherit the mask of the thread that creates them.
    for (pid_t thread : threads_of(pid)) (void)sched_setaffinity(thread, sizeof pinned, &pinned);
}

}  // namespace qv::library
