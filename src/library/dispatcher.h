#pragma once
// The job dispatcher: one background task that runs queued downloads and edit jobs one at a time,
// oldest first. Commands that queue work add the item, save, announce and then wake it:
//
//     library.wake.notify();                                   // after the save and the event
//
// It marks the item processing, opens its activity event, runs the job's runner against a cancel
// token (fired by delete and cancel through RunningJob), writes the outcome into the item, announces
// it ("library://changed", "library://error" for a failure), closes the activity event and asks for
// the sprite sheets of a finished item.
//
//     runtime::LongTask([&states](std::stop_token stop) { library::run_dispatcher(states, stop); }).detach();
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "caption_burn/caption_job.h"
#include "editor/job.h"
#include "library/item.h"
#include "library/library_state.h"
#include "merge/segment.h"
#include "process/spawn.h"
#include "shell/states.h"

namespace qv::library {

struct DownloadJob {
    std::string url;  // empty when the item has none
    std::optional<std::string> cut_start;
    std::optional<std::string> cut_end;
    std::optional<std::uint32_t> max_height;
};

struct MergeJob {
    std::vector<merge::MergeSegment> segments;
    std::optional<merge::MergeTarget> target;
};

// What the dispatcher hands a runner: a copy taken from the picked item.
using LibraryJob = std::variant<DownloadJob, editor::EditorJob, caption_burn::CaptionJob, MergeJob>;

// The job an item asks for: downloads by their type; edit items by editorJob, then captionJob, then
// mergeSegments. None for other types and for an edit item that carries none of the three.
std::optional<LibraryJob> library_job_of(const LibraryItem& item);

// The job folder: the item's fileName up to its first "/" (all of it without one; empty when absent).
std::string job_folder_name(const LibraryItem& item);

struct JobOutput {
    std::optional<double> duration_seconds;
    std::optional<std::string> thumbnail;  // a file name inside the job folder
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
};

struct JobOutcome {
    enum class End { Done, Failed, Cancelled };
    End end = End::Failed;
    JobOutput output{};
    std::string reason{};  // the user's text when Failed

    static JobOutcome done(JobOutput output) { return {End::Done, std::move(output), {}}; }
    static JobOutcome failed(std::string reason) { return {End::Failed, {}, std::move(reason)}; }
    static JobOutcome cancelled() { return {End::Cancelled, {}, {}}; }
};

// How often the download job looks for a stalled yt-dlp, and how long silence (no output line and no
// change of the job folder's size) may last before it is killed.
struct DownloadTimings {
    std::chrono::milliseconds check_every{15'000};
    std::chrono::milliseconds stall_limit{240'000};
};

struct DispatcherOptions {
    DownloadTimings download{};
};

// What every runner gets besides its job.
struct JobContext {
    ManagedStates& states;
    std::string item_id;
    std::string folder_name;
    std::filesystem::path folder_path;  // the content folder joined with folder_name
    std::stop_token cancel;             // fired by delete or cancel: kill the child, answer Cancelled
    DispatcherOptions options{};
};

// The runners of the edit job kinds, installed once at start-up by the subsystems that render them,
// before the dispatcher starts. A kind without a runner ends its item as an error that says so.
struct EditJobRunners {
    std::function<JobOutcome(const editor::EditorJob&, JobContext&)> editor;
    std::function<JobOutcome(const caption_burn::CaptionJob&, JobContext&)> caption;
    std::function<JobOutcome(const MergeJob&, JobContext&)> merge;
};
EditJobRunners& edit_job_runners();

// The task body: picks, runs and finishes jobs until `stop` (which also cancels the running job).
void run_dispatcher(ManagedStates& states, std::stop_token stop, DispatcherOptions options = {});

// Runs one picked job (its item already processing, its activity event open) to its end and finishes it.
void run_library_job(ManagedStates& states, const std::optional<LibraryJob>& job, const std::string& item_id,
                     const std::string& folder_name, std::stop_token stop = {},
                     DispatcherOptions options = {});

// Publishes the running job's child pid for the main window's close, as each branch starts a child.
process::PidPublisher running_job_pid_publisher(LibraryState& library);

// The CPU limit of the performance settings applied to a running child: every thread of `pid` pinned
// to the lowest-numbered CPUs of the program's own mask. Call it through RunningChild::with_live_pid.
void pin_process_threads(pid_t pid);

// The CPUs to pin to: the `limit` lowest of `allowed`; empty when that would not restrict anything.
std::vector<int> pinned_cpus(const std::vector<int>& allowed, std::uint32_t limit);

}  // namespace qv::library
