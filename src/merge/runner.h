#pragma once
// The merge job of the dispatcher and the pieces it shares with the editor's source compilation:
// resolving and measuring the pieces, and running the merge command with its progress reader.
//
//     edit_job_runners().merge = merge::run_merge_job;     // installed once at start-up
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "library/dispatcher.h"
#include "media/probe.h"
#include "merge/command.h"
#include "merge/progress.h"
#include "merge/segment.h"
#include "shell/states.h"

namespace qv::merge {

// One absolute path per segment, through resolve_library_path (absolute and climbing names refused).
Result<std::vector<std::filesystem::path>> resolve_segment_paths(ManagedStates& states,
                                                                 const std::vector<MergeSegment>& segments);

// The measured pieces: per segment the start in its source, the length taken from it (before the
// speed change), the length in the output (after it), and what the probe saw.
struct PiecePlan {
    std::vector<double> range_starts;
    std::vector<double> raw_lengths;
    std::vector<double> lengths;
    std::vector<PieceFacts> facts;
    double total = 0;
};
// Probes each source once; a source that cannot be probed counts from its start and end texts alone.
PiecePlan plan_pieces(const media::FfmpegTool& ffmpeg, const std::vector<MergeSegment>& segments,
                      const std::vector<std::filesystem::path>& paths);
// The same from known source durations (none: unknown).
PiecePlan plan_pieces_with(const std::vector<MergeSegment>& segments,
                           const std::vector<std::optional<double>>& durations);

// ffmpeg of the tools folder, which is also its working folder; the resolver's texts on failure.
Result<media::FfmpegTool> resolve_merge_ffmpeg();

// The sources resolved and measured and the command built for them (the jobs' encoder); the caller
// adds priority and bookkeeping.
struct PreparedMerge {
    PiecePlan plan;
    process::SpawnOptions run;
};
Result<PreparedMerge> prepare_merge(ManagedStates& states, const media::FfmpegTool& ffmpeg,
                                    const std::vector<MergeSegment>& segments,
                                    const std::filesystem::path& output,
                                    const std::optional<MergeTarget>& target);

struct MergeRunEnd {
    bool cancelled = false;
    std::string log;       // ffmpeg's standard error, capped
    ProgressFacts facts;   // speed and fps read
    Result<void> outcome;  // the user's text on failure
};
// Starts the prepared command with the reader on its output and a capped log on its error, waits for
// it (a stop request kills its group) and checks that it wrote a non-empty output.
// `on_started` sees the child once it runs (pinning its threads).
MergeRunEnd run_merge_ffmpeg(process::SpawnOptions run, std::shared_ptr<ProgressReader> reader,
                             const std::filesystem::path& output, std::stop_token cancel,
                             const std::function<void(process::RunningChild&)>& on_started = {});

// The sources' chat moved onto the merged timeline: a window per piece (the first opens 180 s early,
// the last closes 180 s late, inclusive), times rebased on the piece and sped up, sorted stably.
std::vector<Json> merge_chat_records(const std::vector<std::vector<Json>>& source_records,
                                     const std::vector<MergeSegment>& segments, const PiecePlan& plan);

// The dispatcher's job for a queued merge item.
library::JobOutcome run_merge_job(const library::MergeJob& job, library::JobContext& context);

}  // namespace qv::merge
