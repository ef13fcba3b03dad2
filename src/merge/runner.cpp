/*
 * Carries a queued merge through to a finished library file. The sources are resolved and probed
 * into a PiecePlan, whose vectors run parallel to the segments; the same plan then feeds the
 * ffmpeg command, the progress total and the retiming of the chat. ffmpeg runs under the job's
 * stop token, and its exit, the stop request and the output file together decide the outcome.
 * Chat, measurements and thumbnail follow only after a successful run.
 */
#include "merge/runner.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "activity/activity_state.h"
#include "activity/running_details.h"
#include "library/operations.h"
#include "media/thumbnail.h"
#include "recording/chat/chat_file.h"
#include "settings/performance.h"
#include "tools/dependencies.h"
#include "tools/encoder.h"
#include "tools/ffmpeg_error.h"
#include "tools/proc_log.h"

namespace qv::merge {

namespace fs = std::filesystem;

namespace {

constexpr double kChatMargin = 180;

// Without a cut the caller supplies the default: 0 for a start, the probed duration for an end.
std::optional<double> cut_point(const std::optional<std::string>& text) {
    return text ? parse_timecode_seconds(*text) : std::nullopt;
}

// A missing file makes file_size fail, which counts as no output just as a size of 0 does.
bool holds_output(const fs::path& file) {
    std::error_code failure;
    const auto size = fs::file_size(file, failure);
    return !failure && size > 0;
}

void remove_output(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

}  // namespace

// Keeps one path per segment, in order and with repeats, because later steps pair paths and
// segments by index. The first source that fails to resolve ends the whole call.
Result<std::vector<fs::path>> resolve_segment_paths(ManagedStates& states,
                                                    const std::vector<MergeSegment>& segments) {
    std::vector<fs::path> paths;
    paths.reserve(segments.size());
    for (const auto& segment : segments)
        paths.push_back(TRY(library::resolve_library_path(states, segment.source_rel)));
    return paths;
}

// Works out each piece in source seconds and again after its speed change: a cut from 10 to 40 at
// speed 2 has a raw length of 30 and a length of 15. An end before its start gives 0, and so does
// an uncut end whose duration is unknown. The vectors get one entry per segment, which
// merge_chat_records relies on when it indexes them.
PiecePlan plan_pieces_with(const std::vector<MergeSegment>& segments,
                           const std::vector<std::optional<double>>& durations) {
    PiecePlan plan;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const double duration = k < durations.size() ? durations[k].value_or(0) : 0;
        const double start = cut_point(segments[k].start).value_or(0);
        const double end = cut_point(segments[k].end).value_or(duration);
        const double raw = std::max(end - start, 0.0);
        plan.range_starts.push_back(start);
        plan.raw_lengths.push_back(raw);
        plan.lengths.push_back(raw / effective_speed(segments[k]));
    }
    // The total is below the plain sum of the lengths where transitions overlap; it is what
    // progress is measured against.
    plan.total = compute_merge_duration(segments, plan.lengths);
    return plan;
}

PiecePlan plan_pieces(const media::FfmpegTool& ffmpeg, const std::vector<MergeSegment>& segments,
                      const std::vector<fs::path>& paths) {
    std::vector<std::optional<double>> durations;
    std::vector<PieceFacts> facts;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        // One probe report serves both the duration and the facts. A failed probe still pushes an
        // entry to each vector, so the indexes stay in step with the segments.
        const auto report = k < paths.size() ? media::probe_report(ffmpeg, paths[k]) : std::nullopt;
        durations.push_back(report ? media::duration_from_report(*report) : std::nullopt);
        facts.push_back(report ? piece_facts_from_report(*report) : PieceFacts{});
    }
    PiecePlan plan = plan_pieces_with(segments, durations);
    plan.facts = std::move(facts);
    return plan;
}

Result<media::FfmpegTool> resolve_merge_ffmpeg() {
    auto program = TRY(tools::resolve_tool_or_report("ffmpeg"));
    auto folder = TRY(tools::ensure_tools_dir());
    return media::FfmpegTool{std::move(program), std::move(folder)};
}

Result<PreparedMerge> prepare_merge(ManagedStates& states, const media::FfmpegTool& ffmpeg,
                                    const std::vector<MergeSegment>& segments, const fs::path& output,
                                    const std::optional<MergeTarget>& target) {
    const tools::EncoderKind encoder = tools::encoder_for_jobs();
    const auto paths = TRY(resolve_segment_paths(states, segments));
    PiecePlan plan = plan_pieces(ffmpeg, segments, paths);
    // The command is built from the plan before the plan is moved into the result, so what is
    // returned matches the lengths ffmpeg was given.
    auto run = build_merge_command(ffmpeg.program, ffmpeg.working_dir, segments, paths, plan.lengths, encoder,
                                   output, target, plan.facts);
    return PreparedMerge{std::move(plan), std::move(run)};
}

MergeRunEnd run_merge_ffmpeg(process::SpawnOptions run, std::shared_ptr<ProgressReader> reader,
                             const fs::path& output, std::stop_token cancel,
                             const std::function<void(process::RunningChild&)>& on_started) {
    MergeRunEnd end;
    tools::CappedLog log;
    // The sink shares ownership of the reader, which leaves this function's pointer valid for
    // facts() after the options have been moved into the child.
    run.stdout_sink = progress_sink(reader);
    run.stderr_sink = tools::capture_into(log);
    run.stop = cancel;
    auto started = process::start_child(std::move(run));
    if (!started) {
        end.outcome = error("Erro ao executar ffmpeg: " + started.error_text());
        return end;
    }
    if (on_started) on_started(*started);
    const process::ChildExit exit = started->wait();
    // The stderr sink writes into the local log while the child runs, so the log is taken only
    // after wait has returned.
    end.log = tools::finish_capped_log(std::move(log));
    end.facts = reader->facts();
    // Tested before the exit status, since a child ended by the stop would otherwise be reported
    // as an ffmpeg error. A stop that arrives as ffmpeg finishes counts as cancelled too.
    if (cancel.stop_requested()) {
        end.cancelled = true;
        end.outcome = error("cancelado");
        return end;
    }
    if (!exit.success()) {
        end.outcome = error(tools::classify_ffmpeg_error(end.log));
        return end;
    }
    // A successful exit is not enough: a missing or empty output file still makes the run a
    // failure.
    if (!holds_output(output)) end.outcome = error("ffmpeg terminou sem produzir saída");
    return end;
}

// Moves each chat record from its source's time to the merged time and drops those outside the
// cuts. With a first piece cut from 10 to 40 at speed 2, a second piece starts at offset 15; a
// record 10 s into that one, at speed 1, lands at 25. Records that are not objects, or whose "t"
// is not a number, are skipped.
std::vector<Json> merge_chat_records(const std::vector<std::vector<Json>>& source_records,
                                     const std::vector<MergeSegment>& segments, const PiecePlan& plan) {
    std::vector<Json> kept;
    double offset = 0;
    const std::size_t count = segments.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double a = plan.range_starts[i];
        const double b = a + plan.raw_lengths[i];
        const double speed = effective_speed(segments[i]);
        const bool last = i + 1 == count;
        // The margin, in source seconds, is added only before the first piece and after the last.
        // A record 90 s before the first cut at speed 1 therefore gets the time −90 instead of
        // being dropped.
        const double from = i == 0 ? a - kChatMargin : a;
        const double to = last ? b + kChatMargin : b;
        if (i < source_records.size())
            for (const Json& record : source_records[i]) {
                if (!record.is_object()) continue;
                const auto t = record.find("t");
                if (t == record.end() || !t->is_number()) continue;
                const double time = t->get<double>();
                // Inner ends are exclusive, so when one source is cut at 40 and continues from 40
                // in the next piece, a record at exactly 40 is kept once, by the later piece.
                if (time < from || (last ? time > to : time >= to)) continue;
                Json moved = record;
                const double new_time = (time - a) / speed + offset;
                moved["t"] = std::isfinite(new_time) ? Json(new_time) : Json(nullptr);
                kept.push_back(std::move(moved));
            }
        offset += plan.raw_lengths[i] / speed;
    }
    const auto time_of = [](const Json& record) {
        const auto t = record.find("t");
        return t != record.end() && t->is_number() ? t->get<double>() : 0.0;
    };
    // Stable, so records with equal times keep the order in which they were collected. A time
    // stored as null counts as 0, which keeps NaN out of the comparison.
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const Json& x, const Json& y) { return time_of(x) < time_of(y); });
    return kept;
}

namespace {

// Chat of each piece's source item (the first item whose fileName is the sourceRel), onto the new item.
void carry_chat_over(ManagedStates& states, const std::string& item_id,
                     const std::vector<MergeSegment>& segments, const PiecePlan& plan) {
    const auto items = library::snapshot_library_items(states.get<LibraryState>());
    std::vector<std::vector<Json>> records;
    for (const auto& segment : segments) {
        auto source = std::find_if(items.begin(), items.end(),
                                   [&](const auto& item) { return item.file_name == segment.source_rel; });
        // A source without a library item gets an empty list rather than no entry, so the lists
        // stay aligned with the segments and the plan.
        records.push_back(source == items.end() ? std::vector<Json>{}
                                                : recording::chat::read_chat_file(states, source->id));
    }
    auto kept = merge_chat_records(records, segments, plan);
    // The result is discarded on purpose: the video is complete by now, and a failed chat write
    // does not fail the merge.
    if (!kept.empty()) (void)recording::chat::append_chat_file(states, item_id, kept);
}

}  // namespace

library::JobOutcome run_merge_job(const library::MergeJob& job, library::JobContext& context) {
    using library::JobOutcome;
    if (job.segments.empty()) return JobOutcome::failed("Lista de segmentos vazia");
    auto ffmpeg = resolve_merge_ffmpeg();
    if (!ffmpeg) return JobOutcome::failed(ffmpeg.error_text());
    const fs::path output = context.folder_path / (context.folder_name + ".mp4");
    auto prepared = prepare_merge(context.states, *ffmpeg, job.segments, output, job.target);
    if (!prepared) return JobOutcome::failed(prepared.error_text());
    // Only the command is moved out of the prepared merge below; the plan stays in place and is
    // used again for the chat.
    const PiecePlan& plan = prepared->plan;
    process::SpawnOptions& run = prepared->run;
    settings::apply_job_priority(run, settings::JobKind::Merge);
    run.publish = library::running_job_pid_publisher(context.states.get<LibraryState>());
    // The activity state is optional, so both places that use it test the pointer.
    ActivityState* activity =
        context.states.has<ActivityState>() ? &context.states.get<ActivityState>() : nullptr;
    if (activity) activity::record_child_command(*activity, context.item_id, run);

    // Probing the pieces takes time, and a stop during it is honoured here, before ffmpeg starts
    // and before there is any output to remove.
    if (context.cancel.stop_requested()) return JobOutcome::cancelled();
    MergeRunEnd end = run_merge_ffmpeg(
        std::move(run), report_merge_progress(context.item_id, plan.total), output, context.cancel,
        [](process::RunningChild& child) { child.with_live_pid(library::pin_process_threads); });
    // Comes before the outcome is examined, so cancelled and failed runs also leave their log and
    // rates in the details.
    if (activity)
        activity::update_running_details(*activity, context.item_id,
                                         {.log = end.log, .speed = end.facts.speed, .fps = end.facts.fps});
    if (end.cancelled) {
        remove_output(output);
        return JobOutcome::cancelled();
    }
    if (!end.outcome) {
        remove_output(output);
        return JobOutcome::failed(end.outcome.error_text());
    }

    carry_chat_over(context.states, context.item_id, job.segments, plan);
    library::JobOutput result;
    // Size and duration are measured on the finished file rather than taken from the plan. When
    // the size can't be read, width and height stay unset and the thumbnail is treated as not
    // portrait.
    const auto facts = media::probe_media(*ffmpeg, output);
    const auto& size = facts.size;
    if (size) {
        result.width = size->width;
        result.height = size->height;
    }
    result.thumbnail = media::ensure_thumbnail_of_length(context.folder_path, context.folder_name, *ffmpeg,
                                                         size && size->portrait(), facts.duration_seconds);
    result.duration_seconds = facts.duration_seconds;
    return JobOutcome::done(std::move(result));
}

}  // namespace qv::merge
