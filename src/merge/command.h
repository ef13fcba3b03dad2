#pragma once
// The ffmpeg command of a merge: every piece trimmed, fitted, retimed and joined, by crossfades where
// transitions are asked for. The editor's source compilation runs the same command without a target.
//
//     auto lengths = piece lengths (seconds after the speed change), one per segment;
//     double total = compute_merge_duration(segments, lengths);
//     auto run = build_merge_command(ffmpeg, tools, segments, paths, lengths, kind, output, target, facts);
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/probe.h"
#include "merge/segment.h"
#include "process/spawn.h"
#include "tools/encoder_kind.h"

namespace qv::merge {

struct BoundaryTransition {
    std::string_view name;  // the xfade transition
    double overlap = 0;     // seconds
};

// The transition after segment i, or none (no transition, a duration not above 0, an overlap below
// 0.04 s once bounded by 0.9 of the shorter neighbour).
std::optional<BoundaryTransition> boundary_transition(const std::vector<MergeSegment>& segments,
                                                      const std::vector<double>& lengths, std::size_t i);

// The sum of the lengths minus every overlap, never below 0.
double compute_merge_duration(const std::vector<MergeSegment>& segments, const std::vector<double>& lengths);

// A segment's speed: its own when above 0, else 1.
double effective_speed(const MergeSegment& segment);

// What a probe tells of one source; used to bring unlike pieces together. Unknown facts change nothing.
struct PieceFacts {
    std::optional<media::VideoSize> size;
    std::optional<double> fps;
    bool has_audio = true;
};
// From ffmpeg's input report (media::probe_report).
PieceFacts piece_facts_from_report(std::string_view report);

// The graph alone (see build_merge_command).
std::string build_merge_graph(const std::vector<MergeSegment>& segments, const std::vector<double>& lengths,
                              const std::optional<MergeTarget>& target,
                              const std::vector<PieceFacts>& facts = {});

// The whole child command; the caller sets its streams, priority and stop. Pieces that differ from the
// first in size (without a target) or in frame rate are brought to the first's; a piece without sound
// gets silence of its length.
process::SpawnOptions build_merge_command(
    const std::filesystem::path& ffmpeg, const std::filesystem::path& working_dir,
    const std::vector<MergeSegment>& segments, const std::vector<std::filesystem::path>& source_paths,
    const std::vector<double>& lengths, tools::EncoderKind encoder, const std::filesystem::path& output,
    const std::optional<MergeTarget>& target, const std::vector<PieceFacts>& facts = {});

}  // namespace qv::merge
