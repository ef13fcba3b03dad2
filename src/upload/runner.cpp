/*
 * Carries out a prepared import: it picks between a stream copy and a re-encode, runs ffmpeg, and
 * then settles the files, the library item and the activity event. run_upload_job drives this on
 * one thread, while a probe of the source normally runs beside the first pass and supplies the
 * length used for progress and for judging cuts. A pass ends as Done, Cancelled or Failed, and a
 * failed copy leads to a second pass that re-encodes the whole source. The pid list and stop entry
 * shared with the library are guarded by import_children_mutex and are dropped after the last
 * pass, before the finishing steps.
 */
#include "upload/runner.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <system_error>

#include "activity/activity_log.h"
#include "activity/running_details.h"
#include "base/utf8.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "library/operations.h"
#include "media/probe.h"
#include "media/thumbnail.h"
#include "merge/segment.h"
#include "settings/paths.h"
#include "settings/performance.h"
#include "shell/events.h"
#include "tools/dependencies.h"
#include "tools/encoder.h"
#include "tools/ffmpeg_args.h"
#include "tools/ffmpeg_error.h"
#include "tools/proc_log.h"

namespace qv::upload {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kImportQuality = 23;

std::optional<double> parsed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return merge::parse_timecode_seconds(*text);
}

UploadOutcome done(std::string label) {
    return {UploadOutcome::Kind::Done, std::move(label)};
}
UploadOutcome cancelled() {
    return {UploadOutcome::Kind::Cancelled, {}};
}
UploadOutcome failed(std::string text) {
    return {UploadOutcome::Kind::Failed, std::move(text)};
}

// The activity log may be missing (tests of other parts); every call then does nothing.
ActivityState* activity_of(ManagedStates& states) {
    return states.has<ActivityState>() ? &states.get<ActivityState>() : nullptr;
}

void finish(ManagedStates& states, const std::string& item_id, activity::ActivityStatus status,
            std::optional<std::string> reason, activity::RunningDetails details) {
    if (auto* activity = activity_of(states))
        activity::finish_activity(*activity, item_id, status, std::move(reason), std::move(details));
}

// Without an activity log, or with no details held for the item, empty details go on to the
// finishing step, so callers need no special case.
activity::RunningDetails take_details(ManagedStates& states, const std::string& item_id) {
    auto* activity = activity_of(states);
    if (!activity) return {};
    return activity::take_activity_details(*activity, item_id).value_or(activity::RunningDetails{});
}

// The item's pid list follows the running pass, and only while the import is still registered.
process::PidPublisher publish_import_pid(LibraryState& library, const std::string& item_id) {
    return process::PidPublisher{&library.import_children_mutex,
                                 [&library, item_id](pid_t pid) {
                                     // The stop entry is the mark of a registered import. Without
                                     // this test, operator[] would create a pid list again for an
                                     // item that forget_running_import has already removed.
                                     // Assigning a fresh list means a second pass replaces the pid
                                     // of the first.
                                     if (library.import_stops.contains(item_id))
                                         library.import_children[item_id] = {pid};
                                 },
                                 [&library, item_id](pid_t pid) {
                                     // Looked up with find, since operator[] would add an empty
                                     // list for an item already forgotten.
                                     auto found = library.import_children.find(item_id);
                                     if (found != library.import_children.end())
                                         std::erase(found->second, pid);
                                 }};
}

// Both maps change under one lock, so other holders of the mutex see an import either registered
// in full or gone.
void forget_running_import(LibraryState& library, const std::string& item_id) {
    std::lock_guard lock(library.import_children_mutex);
    library.import_children.erase(item_id);
    library.import_stops.erase(item_id);
}

// The ffmpeg command of one pass; a missing tool or tools folder fails the pass.
Result<process::SpawnOptions> ffmpeg_command(std::vector<std::string> args) {
    auto program = TRY(tools::resolve_tool_or_report("ffmpeg"));
    auto working_dir = TRY(tools::ensure_tools_dir());
    process::SpawnOptions command{.program = std::move(program), .args = std::move(args)};
    command.working_dir = std::move(working_dir);
    settings::apply_job_priority(command, settings::JobKind::Upload);
    return command;
}

// When the command cannot be built, no process starts and the error text becomes an ordinary
// Failed outcome. For the copy pass this means run_passes still goes on to try the re-encode.
UploadOutcome run_pass(std::vector<std::string> args, ExpectedSeconds expected, const UploadJob& job) {
    auto command = ffmpeg_command(std::move(args));
    if (!command) return failed(command.error_text());
    return run_upload_ffmpeg(std::move(command).value(), std::move(expected), job.item_id, *job.states,
                             job.stop);
}

// The source's report, read beside the first pass: a copy does not hang on it, nor does a cut that
// starts past the first 0.05 s (re-encoded whatever the length).
std::shared_future<media::MediaFacts> probe_source(const UploadJob& job) {
    auto tools = tools::tools_dir();
    if (!tools) {
        // A future that is already fulfilled with empty facts lets the callers use get() as usual;
        // they then see an unknown duration and size instead of waiting.
        std::promise<media::MediaFacts> none;
        none.set_value({});
        return none.get_future().share();
    }
    // Deferred (run by the first get) only when no thread can be had.
    return std::async(std::launch::async | std::launch::deferred,
                      [ffmpeg = media::FfmpegTool::in_tools_folder(*tools), source = job.source] {
                          return media::probe_media(ffmpeg, source);
                      })
        .share();
}

// Uses the same 0.05 s limit as cut_requested but needs no duration, which lets run_passes choose
// a re-encode without waiting for the probe. The two limits must stay equal.
bool starts_late(const std::optional<std::string>& cut_start) {
    const auto start = parsed(cut_start);
    return start && *start > 0.05;
}

// What the passes gave; the source's facts when they are the output's too (a stream copy), else the
// output's expected length.
struct PassesOutcome {
    UploadOutcome outcome;
    std::optional<media::MediaFacts> output_facts;
    std::optional<double> expected_seconds;
};

// Picks the passes and waits for the probe only where its answer is needed. Because the future
// comes from std::async, releasing its last copy waits for a probe thread still running, so this
// does not return ahead of the probe.
PassesOutcome run_passes(const UploadJob& job, const fs::path& output) {
    const auto probing = probe_source(job);
    // The shared future is captured by copy, so this can be called repeatedly and from the
    // progress handler; the first call may block, later ones return the same facts.
    const auto duration = [probing] { return probing.get().duration_seconds; };
    const auto expected = [&job, duration] {
        return expected_upload_seconds(duration(), job.cut_start, job.cut_end);
    };
    const auto settings = ReencodeSettings::current();

    auto reencode = [&](const std::optional<std::string>& start, const std::optional<std::string>& end,
                        const std::string& reason) {
        auto outcome = run_pass(reencode_pass_args(job.source, output, start, end, settings), expected, job);
        // Just a successful pass gets the label. A failed one must keep ffmpeg's text, which
        // finish_failed later classifies.
        if (outcome.kind == UploadOutcome::Kind::Done) outcome.text = "reencode (" + reason + ")";
        return PassesOutcome{outcome, std::nullopt, expected()};
    };
    const bool cut_given = job.cut_start || job.cut_end;
    // The order of the tests matters: a start of 10 s is decided by starts_late alone, while a
    // start of 0 makes duration() wait for the probe. With a 60 s source, an end of 58 s leads to
    // a re-encode, but an end of 59.5 s falls through to the copy, which keeps the full length.
    if (cut_given && (starts_late(job.cut_start) || cut_requested(duration(), job.cut_start, job.cut_end)))
        return reencode(job.cut_start, job.cut_end, "corte pedido");
    auto copied = run_pass(
        copy_pass_args(job.source, output),
        [duration, expected] { return duration() ? duration() : expected(); }, job);
    if (copied.kind == UploadOutcome::Kind::Done) {
        // The copy holds the source's very streams, so the source's report stands for it; a source
        // whose report lacked a figure has its copy probed instead.
        const media::MediaFacts& source = probing.get();
        // Left empty unless both duration and size are known, since finish_done takes given facts
        // as complete and does not probe the output again.
        std::optional<media::MediaFacts> facts;
        if (source.duration_seconds && source.size) facts = source;
        return {done("remux"), facts, source.duration_seconds};
    }
    // A cancelled copy must stop here; falling through would start a re-encode the user has just
    // called off.
    if (copied.kind == UploadOutcome::Kind::Cancelled) return {copied, std::nullopt, std::nullopt};
    // A source the copy cannot put into MP4 (PCM audio, odd codecs) is re-encoded whole.
    auto whole = reencode(std::nullopt, std::nullopt,
                          "remux recusou a fonte: " + tools::classify_ffmpeg_error(copied.text));
    whole.expected_seconds = duration();  // no cut is applied: the output is as long as the source
    return whole;
}

// Makes the thumbnail and gathers the facts before taking the items lock, so the slow ffmpeg work
// does not hold up other users of the library. The item is then looked up by id, as it may have
// been removed while the import ran.
void finish_done(const UploadJob& job, const fs::path& job_folder, const std::string& label,
                 const std::optional<media::MediaFacts>& known_facts, std::optional<double> expected_seconds,
                 activity::RunningDetails details) {
    auto& library = job.states->get<LibraryState>();
    std::optional<std::string> thumbnail;
    std::optional<double> duration;
    std::optional<media::VideoSize> size;
    const fs::path output = job_folder / (job.folder + ".mp4");
    auto program = tools::resolve_tool_or_report("ffmpeg");
    auto tools_folder = tools::ensure_tools_dir();
    // Without ffmpeg or its folder the import still completes; the item merely ends up with no
    // thumbnail or duration, and its width and height are left as they were.
    if (program && tools_folder) {
        const media::FfmpegTool ffmpeg{*program, *tools_folder};
        media::ThumbnailAndFacts made;
        // With known facts only the thumbnail has to be made. Otherwise the output is probed too,
        // with the expected length passed along.
        if (known_facts)
            made = {media::ensure_thumbnail_of_length(job_folder, job.folder, ffmpeg, false,
                                                      known_facts->duration_seconds),
                    *known_facts};
        else
            made = media::thumbnail_beside_probe(job_folder, job.folder, ffmpeg, false, expected_seconds);
        thumbnail = std::move(made.thumbnail);
        duration = made.facts.duration_seconds;
        size = made.facts.size;
    }
    // Stays true when the item is no longer in the list, so the library is still announced then;
    // only a failed save suppresses the announcement.
    bool saved = true;
    {
        auto locked = library.lock_items();
        for (auto& item : locked.list()) {
            if (item.id != job.item_id) continue;
            item.status = library::ItemStatus::Complete;
            // Stored relative to the content folder, like the item's file name. A missing
            // thumbnail clears the field.
            item.thumbnail_file =
                thumbnail ? std::optional<std::string>(job.folder + "/" + *thumbnail) : std::nullopt;
            item.duration_seconds = duration;
            if (size) {
                item.width = size->width;
                item.height = size->height;
            }
            saved = static_cast<bool>(locked.save());
            break;
        }
    }
    if (saved) library::announce_library(library);
    library::request_item_sprites(job.item_id);
    finish(*job.states, job.item_id, activity::ActivityStatus::Success, std::nullopt,
           activity::activity_details_with_output(std::move(details), label));
}

// Removes the output and then the whole job folder, ignoring errors so that the activity event is
// closed in any case. The library item is not touched here.
void finish_cancelled(const UploadJob& job, const fs::path& job_folder, activity::RunningDetails details) {
    std::error_code ignored;
    fs::remove(job_folder / (job.folder + ".mp4"), ignored);
    fs::remove_all(job_folder, ignored);
    finish(*job.states, job.item_id, activity::ActivityStatus::Cancelled, std::nullopt, std::move(details));
}

// Marks the item error (when it is still there) and saves; answers its title, empty when it is gone.
std::string mark_failed(LibraryState& library, const std::string& item_id) {
    std::string title;
    bool saved = true;
    {
        // The inner scope releases the items lock before the library is announced.
        auto locked = library.lock_items();
        for (auto& item : locked.list()) {
            if (item.id != item_id) continue;
            title = item.title;
            item.status = library::ItemStatus::Error;
            saved = static_cast<bool>(locked.save());
            break;
        }
    }
    if (saved) library::announce_library(library);
    return title;
}

// Deletes the partial output but leaves the job folder in place. The classified reason goes to the
// activity event and the library error, while the full ffmpeg text is kept in the activity
// details.
void finish_failed(const UploadJob& job, const fs::path& job_folder, const std::string& text,
                   activity::RunningDetails details) {
    std::error_code ignored;
    fs::remove(job_folder / (job.folder + ".mp4"), ignored);
    const std::string title = mark_failed(job.states->get<LibraryState>(), job.item_id);
    std::string reason = tools::classify_ffmpeg_error(text);
    finish(*job.states, job.item_id, activity::ActivityStatus::Error, reason,
           activity::activity_details_with_output(std::move(details), text));
    library::emit_library_error(job.item_id, title, reason);
}

// Accepts a whole decimal integer with at most one leading plus, which from_chars itself does not
// take. "+15" gives 15; "N/A", "12x", empty text and values beyond 64 bits give none, so such
// progress lines are skipped.
std::optional<std::int64_t> parse_progress_value(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

ReencodeSettings ReencodeSettings::current() {
    return {settings::cpu_limit_threads(), tools::readrate_arg(), tools::encoder_for_jobs()};
}

bool cut_requested(std::optional<double> duration, const std::optional<std::string>& cut_start,
                   const std::optional<std::string>& cut_end) {
    if (!cut_start && !cut_end) return false;
    // With no usable length it cannot be shown that the cut removes nothing, so the request is
    // honoured.
    if (!duration || *duration <= 0) return true;
    const auto start = parsed(cut_start);
    if (start && *start > 0.05) return true;
    // A missing end counts as the source's full length and so never asks for a cut. For a 60 s
    // source the limit is 58.95 s: an end of 58.9 counts as a cut, an end of 59 does not.
    const double end = parsed(cut_end).value_or(*duration);
    return end < *duration - 1.05;
}

// For a 60 s source, a start of 10 gives 50, a start of 10 with an end of 25 gives 15, and an end
// of 25 alone gives 25. A start past the end of the source gives 0, for which the progress handler
// reports nothing. An end at or before the start falls back to the full duration.
std::optional<double> expected_upload_seconds(std::optional<double> duration,
                                              const std::optional<std::string>& cut_start,
                                              const std::optional<std::string>& cut_end) {
    const auto start = parsed(cut_start);
    const auto end = parsed(cut_end);
    if (!start) return end ? end : duration;
    if (!end) return duration ? std::optional<double>(std::max(*duration - *start, 0.0)) : std::nullopt;
    if (*end > *start) return *end - *start;
    return duration;
}

// "-y" lets a pass overwrite an existing output, and "pipe:1" sends progress to stdout, where
// run_upload_ffmpeg reads it. MP4 stores AAC without ADTS headers, hence the bitstream filter;
// "+faststart" moves the index to the front so playback can begin before the whole file is loaded.
std::vector<std::string> copy_pass_args(const fs::path& source, const fs::path& output) {
    return {"-y", "-hide_banner", "-loglevel", "info",          "-progress", "pipe:1",     "-i",  source,
            "-c", "copy",         "-bsf:a",    "aac_adtstoasc", "-movflags", "+faststart", output};
}

// ffmpeg applies options to the next file named, so the order is part of the meaning: read rate
// and cut positions belong to the input and stand before "-i", while codec options follow it and
// precede the output. A start of 10 and an end of 25 yield 15 s, matching expected_upload_seconds.
std::vector<std::string> reencode_pass_args(const fs::path& source, const fs::path& output,
                                            const std::optional<std::string>& cut_start,
                                            const std::optional<std::string>& cut_end,
                                            const ReencodeSettings& settings) {
    std::vector<std::string> args{"-y", "-hide_banner", "-loglevel", "info", "-progress", "pipe:1"};
    tools::push_thread_args(args, settings.threads);
    if (settings.readrate) {
        args.push_back("-readrate");
        args.push_back(*settings.readrate);
    }
    if (cut_start) {
        args.push_back("-ss");
        args.push_back(*cut_start);
    }
    if (cut_end) {
        args.push_back("-to");
        args.push_back(*cut_end);
    }
    args.push_back("-i");
    args.push_back(source);
    tools::push_video_encoder_args(args, settings.encoder, kImportQuality);
    for (const char* piece : {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"})
        args.push_back(piece);
    args.push_back(output);
    return args;
}

// 75 gives "01:15", 3599 gives "59:59" and 3725 gives "1:02:05". Hours are not padded, and even
// the largest 64-bit value fits the buffer.
std::string eta_text(std::uint64_t remaining) {
    char text[48];
    if (remaining >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(remaining / 3600),
                      static_cast<unsigned>(remaining % 3600 / 60), static_cast<unsigned>(remaining % 60));
    else
        std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(remaining / 60),
                      static_cast<unsigned>(remaining % 60));
    return text;
}

// Expects a positive expected_seconds, which report_upload_progress checks first. With 60 s
// expected and 5 s elapsed, "out_time_us=15000000" gives a fraction of 0.25, so 25 percent, and 5
// / 0.25 - 5 = 15 s left, shown as "00:15". Output running past the expected length is held at 100
// percent.
std::optional<UploadProgress> upload_progress_from_line(std::string_view line, double expected_seconds,
                                                        double elapsed_seconds) {
    constexpr std::string_view key = "out_time_us=";
    if (!line.starts_with(key)) return std::nullopt;
    const std::string rest = trim_white_space(line.substr(key.size()));
    const auto value = parse_progress_value(rest);
    if (!value || *value <= 0) return std::nullopt;
    const double fraction =
        std::clamp(static_cast<double>(*value) / 1'000'000.0 / expected_seconds, 0.0, 1.0);
    UploadProgress point{static_cast<float>(100.0 * fraction), std::nullopt};
    // Below a thousandth of the work the division would give a wildly swinging estimate, so the
    // percentage goes out without a remaining time.
    if (fraction > 0.001) {
        const double remaining = std::round(std::max(elapsed_seconds / fraction - elapsed_seconds, 0.0));
        // The largest 64-bit integer rounds up to 2^64 as a double, and converting a double that
        // large back is undefined. The test therefore uses >= and picks the maximum directly.
        constexpr double top = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
        point.eta = eta_text(remaining >= top ? std::numeric_limits<std::uint64_t>::max()
                                              : static_cast<std::uint64_t>(remaining));
    }
    return point;
}

process::LineHandler report_upload_progress(std::string item_id, double expected_seconds) {
    return report_upload_progress(std::move(item_id),
                                  [expected_seconds] { return std::optional<double>(expected_seconds); });
}

process::LineHandler report_upload_progress(std::string item_id, ExpectedSeconds expected_seconds) {
    struct Length {
        ExpectedSeconds ask;
        // The outer optional tells whether the length has been asked for, the inner one whether
        // the answer was a number. An unknown length is thus remembered too and not asked for
        // again.
        std::optional<std::optional<double>> known;
    };
    // Held by shared pointer so that copies of the handler share one answer, and so that the
    // lambda can store it without being mutable.
    auto length = std::make_shared<Length>(Length{std::move(expected_seconds), std::nullopt});
    const auto started = std::chrono::steady_clock::now();
    return [item_id = std::move(item_id), length, started](std::string line) {
        if (!length->known) length->known = length->ask();  // may wait for the probe beside the pass
        const std::optional<double> seconds = *length->known;
        // Written as a negated comparison so that a NaN length is turned away along with zero and
        // negative ones, keeping the division in upload_progress_from_line sound.
        if (!seconds || !(*seconds > 0)) return;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (auto point = upload_progress_from_line(line, *seconds, elapsed.count()))
            library::emit_library_progress(item_id, std::move(point->eta), point->progress);
    };
}

UploadOutcome run_upload_ffmpeg(process::SpawnOptions command, std::optional<double> expected_seconds,
                                const std::string& item_id, ManagedStates& states, std::stop_token stop) {
    return run_upload_ffmpeg(
        std::move(command), [expected_seconds] { return expected_seconds; }, item_id, states, stop);
}

UploadOutcome run_upload_ffmpeg(process::SpawnOptions command, ExpectedSeconds expected_seconds,
                                const std::string& item_id, ManagedStates& states, std::stop_token stop) {
    // Recorded before the command is moved into run_child below.
    if (auto* activity = activity_of(states)) activity::record_child_command(*activity, item_id, command);
    auto& library = states.get<LibraryState>();
    tools::CappedLog log;
    command.stdout_sink =
        process::OutputSink::lines(report_upload_progress(item_id, std::move(expected_seconds)));
    // The sink writes into a local log, which works because run_child blocks until the process is
    // over; the log is read only after that.
    command.stderr_sink = tools::capture_into(log);
    command.stop = stop;
    command.publish = publish_import_pid(library, item_id);
    auto ended = process::run_child(std::move(command));
    if (!ended) return failed("ffmpeg: " + ended.error_text());
    // Tested before success, so a stop that arrives just as ffmpeg finishes still counts as a
    // cancel, and a killed ffmpeg is not taken for a refused source that needs a re-encode.
    if (ended->killed_by_us || stop.stop_requested()) return cancelled();
    // The label is empty here because this function does not know which kind of pass it ran;
    // run_passes fills it in.
    if (ended->success()) return done({});
    return failed(trim_white_space(tools::finish_capped_log(std::move(log))));
}

// Runs the passes, unregisters the import, then settles the result. The returned outcome is that
// of the passes, even when the finishing steps meet an error of their own.
UploadOutcome run_upload_job(UploadJob job) {
    auto& library = job.states->get<LibraryState>();
    UploadOutcome outcome;
    std::optional<media::MediaFacts> output_facts;
    std::optional<double> expected_seconds;
    if (auto content = settings::resolve_content_dir()) {
        const fs::path output = *content / job.folder / (job.folder + ".mp4");
        auto passes = run_passes(job, output);
        outcome = std::move(passes.outcome);
        output_facts = std::move(passes.output_facts);
        expected_seconds = passes.expected_seconds;
    } else {
        outcome = failed(content.error_text());
    }
    // Done before the finishing steps, so from here on the item has no stop entry or pid list
    // through which a cancel could reach it.
    forget_running_import(library, job.item_id);

    auto details = take_details(*job.states, job.item_id);
    // Resolved afresh, as the passes may have taken long. Without a content folder no file can be
    // reached, so the item is marked as failed and the activity closed with the folder's error,
    // whatever the passes gave.
    auto content = settings::resolve_content_dir();
    if (!content) {
        mark_failed(library, job.item_id);
        finish(*job.states, job.item_id, activity::ActivityStatus::Error, content.error_text(),
               std::move(details));
        return outcome;
    }
    const fs::path job_folder = *content / job.folder;
    switch (outcome.kind) {
        case UploadOutcome::Kind::Done:
            finish_done(job, job_folder, outcome.text, output_facts, expected_seconds, std::move(details));
            break;
        case UploadOutcome::Kind::Cancelled:
            finish_cancelled(job, job_folder, std::move(details));
            break;
        case UploadOutcome::Kind::Failed:
            finish_failed(job, job_folder, outcome.text, std::move(details));
            break;
    }
    return outcome;
}

}  // namespace qv::upload
