// A merge of three 60 s 1920×1080 pieces with two fades, run as a dispatcher job, against Debian's ffmpeg
// running the identical argument vector, measured in the same run (aim ≤ 1.2).
#include <cstdio>
#include <filesystem>
#include <string>

#include "activity/activity_state.h"
#include "library/dispatcher.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "media_jobs.h"
#include "merge/commands.h"
#include "merge/runner.h"
#include "process/spawn.h"
#include "runtime/task.h"
#include "support/media_clips.h"
#include "support/media_home.h"
#include "support/temp_dir.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

// The one name serves as id, title, folder and file stem, so "red" yields "red/red.mp4". That has
// to match the path the clip is written to and the segment's source_rel in main.
library::LibraryItem source_item(const std::string& name) {
    library::LibraryItem item;
    item.id = name;
    item.title = name;
    item.file_name = name + "/" + name + ".mp4";
    item.type = library::ItemType::Download;
    item.status = library::ItemStatus::Complete;
    return item;
}

}  // namespace

int main() {
    const qv::testing::MediaDataHome media;
    const qv::testing::TempDir& home = media.home;
    const fs::path& content = media.content;
    ManagedStates states;
    LibraryState& library = states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    states.emplace<ActivityState>();
    std::vector<merge::MergeSegment> segments;
    {
        // The item list stays locked through the three encodes and the save, and is released at
        // the end of this block, before the merge is prepared or the dispatcher starts.
        auto locked = library.lock_items();
        for (const char* colour : {"red", "green", "blue"}) {
            bench::make_source_clip(content / colour / (std::string(colour) + ".mp4"),
                                    "color=c=" + std::string(colour) + ":s=1920x1080:r=30", 60);
            locked.list().push_back(source_item(colour));
            merge::MergeSegment segment;
            segment.source_rel = std::string(colour) + "/" + colour + ".mp4";
            // Each piece carries a one-second fade to its successor. Three pieces have only two
            // joins, hence the two fades.
            segment.transition_to_next = merge::SceneTransition{merge::SceneTransitionKind::Fade, 1};
            segments.push_back(segment);
        }
        (void)locked.save();
    }

    const auto ffmpeg = merge::resolve_merge_ffmpeg();
    auto prepared = merge::prepare_merge(states, *ffmpeg, segments, home / "bare.mp4", std::nullopt);
    if (!ffmpeg || !prepared) {
        std::fprintf(stderr, "merge: could not prepare\n");
        return 1;
    }
    const double bare = bench::best_of(1, [&] {
        // The arguments are copied out of the prepared merge, so the baseline does the same work
        // as the job without the dispatcher around it.
        process::SpawnOptions run{.program = qv::testing::kSystemFfmpeg, .args = prepared->run.args};
        (void)process::run_child(std::move(run));
    });

    // Installed before the dispatcher thread starts, so no job can be picked up while the merge
    // runner is still unset.
    library::edit_job_runners().merge = merge::run_merge_job;
    runtime::LongTask dispatcher([&](std::stop_token stop) { library::run_dispatcher(states, stop); });
    // Timed from queueing to the settled item. The wait polls every 20 ms, so the figure can
    // include up to about that much idle time.
    const double job = bench::best_of(1, [&] {
        auto id = merge::start_merge(states,
                                     {.title = "Bench", .segments = segments, .merge_target = std::nullopt});
        if (!id) return;
        bench::wait_until_settled(library, *id);
    });
    // The stop is requested before the wake-up, so a dispatcher woken by the notification already
    // finds it set. The join then ends the thread's use of states, which it holds by reference.
    dispatcher.request_stop();
    library.wake.notify();
    dispatcher.join();
    std::printf("merge_job: ratio %.2f (aim ≤ 1.2)\n", job / bare);
    return 0;
}
