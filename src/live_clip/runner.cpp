/*
 * Turns a requested time window into a finished clip file by running ffmpeg and ffprobe as child
 * processes and correcting the result step by step. cut_live_clip drives the work: it measures
 * what is recorded, fits the window, stream-copies it, probes the copy, then replaces the file in
 * place where a correction is due. Each later step works on the probe facts of the file as it
 * stands, so a replaced file is probed again before its picture size is judged. The CutWindow or
 * error that comes out goes to finish_live_clip, which settles the library item and the activity
 * event. The LiveClipJob is shared by reference with a thumbnail thread, so it must stay alive and
 * unchanged during the cut.
 */
#include "live_clip/runner.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

#include "activity/activity_log.h"
#include "activity/running_details.h"
#include "base/ascii.h"
#include "base/decimal.h"
#include "base/uuid.h"
#include "library/item_paths.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "library/operations.h"
#include "media/thumbnail.h"
#include "merge/progress.h"
#include "records/atomic_file.h"
#include "records/parse.h"
#include "records/store_file.h"
#include "settings/performance.h"
#include "tools/dependencies.h"
#include "tools/encoder.h"
#include "tools/ffmpeg_args.h"
#include "tools/proc_log.h"

namespace qv::live_clip {

namespace fs = std::filesystem;

namespace {

// Taken off the recorded length before a window is fitted: with 100 s recorded, the latest end a
// clip can have is 99.8 s.
constexpr double kLiveEdgeMargin = 0.2;
// Serves three checks: the shortest window accepted, the shortest copy accepted, and the recorded
// length that must be exceeded before it is used to move or measure a window.
constexpr double kMinimumLength = 0.5;
// Seconds by which the picture may start after the sound before the head pass cuts the clip's
// beginning off.
constexpr double kLateVideoLead = 0.15;
constexpr std::uint8_t kQuality = 20;

// Calls `visit` with every line split at "\n", one carriage return taken off.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
    // The rest after the last "\n" is visited too, so a text without a final newline loses
    // nothing, and an empty text gives one empty line.
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        visit(line);
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// A missing or unreadable file sets the error code and counts as no output, the same as an empty
// one.
bool holds_output(const fs::path& file) {
    std::error_code failure;
    const auto size = fs::file_size(file, failure);
    return !failure && size > 0;
}

void remove_quietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

std::string decimals(double value) {
    return fixed_decimals(value, 3);
}

// Only the last extension is swapped, so "Lance.mp4" gives "Lance.norm.mp4" in the same folder.
// Staying in that folder lets the finished pass be renamed over the clip, and lets the failure
// path sweep up leftovers with the folder.
fs::path corrective_path(const fs::path& output, const char* extension) {
    fs::path path = output;
    path.replace_extension(extension);
    return path;
}

// Null when the job has no states or they hold no ActivityState; callers then cut the clip without
// reporting to the activity log.
ActivityState* activity_of(const LiveClipJob& job) {
    return job.states && job.states->has<ActivityState>() ? &job.states->get<ActivityState>() : nullptr;
}

media::FfmpegTool ffmpeg_of(const LiveClipJob& job) {
    return media::FfmpegTool{job.ffmpeg, job.tools_dir};
}

// When start_failure is set, exit holds only its default value, so success() looks at the start
// first.
struct PassEnd {
    std::optional<std::string> start_failure;  // the system's text when the child could not start
    process::ChildExit exit{};
    std::string log;

    bool success() const { return !start_failure && exit.success(); }
};

// One corrective pass or probe, run to its end with its standard error collected.
PassEnd run_pass(const LiveClipJob& job, std::vector<std::string> args, bool extract_priority) {
    PassEnd end;
    // The sink writes into this log while the child runs, so the log is closed only after
    // run_child has returned.
    tools::CappedLog log;
    process::SpawnOptions run{.program = job.ffmpeg, .args = std::move(args)};
    run.working_dir = job.tools_dir;
    if (extract_priority) settings::apply_job_priority(run, settings::JobKind::Extract);
    run.stderr_sink = tools::capture_into(log);
    auto ended = process::run_child(std::move(run));
    end.log = tools::finish_capped_log(std::move(log));
    if (!ended)
        end.start_failure = ended.error_text();
    else
        end.exit = *ended;
    return end;
}

// A corrective file takes the clip's place only when it was written whole; otherwise it goes.
bool replace_clip_with(const PassEnd& pass, const fs::path& corrective, const fs::path& clip) {
    // A zero exit code is not enough, since ffmpeg can end well and still leave an empty file. On
    // false the clip at its old path is untouched, and the caller goes on with it.
    if (pass.success() && holds_output(corrective)) {
        std::error_code failure;
        fs::rename(corrective, clip, failure);
        if (!failure) return true;
    }
    // Also reached when the rename failed, so no half-used corrective file stays beside the clip.
    remove_quietly(corrective);
    return false;
}

// ffprobe tells streams, codec, sizes, start times and a middle frame in one run; without it
// ffmpeg's input report tells all but the start times, and the middle frame needs a run of its own.
std::optional<ClipFacts> probe_clip(const LiveClipJob& job, double middle) {
    if (auto ffprobe = tools::resolve_tool_in(job.tools_dir, "ffprobe")) {
        std::string raw;
        process::SpawnOptions run{.program = *ffprobe, .args = ffprobe_clip_args(job.output, middle)};
        run.working_dir = job.tools_dir;
        run.stdout_sink = tools::capture_all_into(raw);
        auto ended = process::run_child(std::move(run));
        if (ended && ended->success())
            if (auto facts = clip_facts_from_ffprobe(raw)) return facts;
    }
    // Reached when ffprobe is not found, fails, or prints something that cannot be used. If this
    // report is missing as well, the caller gets none and skips every corrective pass.
    auto report = media::probe_report(ffmpeg_of(job), job.output);
    if (!report) return std::nullopt;
    return clip_facts_from_report(*report);
}

struct FirstPassEnd {
    Result<void> outcome;
    std::optional<float> fps;
    std::optional<float> speed;
};

FirstPassEnd run_stream_copy(const LiveClipJob& job, const ClipWindow& window, const fs::path& input) {
    process::SpawnOptions run{.program = job.ffmpeg, .args = stream_copy_args(window, input, job.output)};
    run.working_dir = job.tools_dir;
    settings::apply_job_priority(run, settings::JobKind::Extract);
    ActivityState* activity = activity_of(job);
    // Must come before start_child, which takes `run` over by move.
    if (activity) activity::record_child_command(*activity, job.clip_id, run);
    // The caption and merge jobs' reader: 100 × done, with fps, speed and the remaining time.
    auto reader = merge::report_merge_progress(job.clip_id, window.length);
    tools::CappedLog log;
    run.stdout_sink = merge::progress_sink(reader);
    run.stderr_sink = tools::capture_into(log);
    auto started = process::start_child(std::move(run));
    if (!started) return {error("Erro ao executar ffmpeg: " + started.error_text()), {}, {}};
    // The child has to end before the log is closed and the reader's last facts are taken, because
    // both are fed from its pipes.
    const process::ChildExit exit = started->wait();
    const std::string text = tools::finish_capped_log(std::move(log));
    const merge::ProgressFacts facts = reader->facts();
    // Stored for a failed run too: finish_live_clip takes these details back when it closes the
    // activity event, so ffmpeg's output is kept with the error.
    if (activity)
        activity::update_running_details(*activity, job.clip_id,
                                         {.output = text, .speed = facts.speed, .fps = facts.fps});
    FirstPassEnd end{{}, facts.fps, facts.speed};
    if (!exit.success()) {
        // ffmpeg's own standard error becomes the error text; the fixed sentence stands in only
        // when that output is blank.
        const std::string_view trimmed = trim_ascii(text);
        end.outcome =
            error(trimmed.empty() ? std::string("ffmpeg falhou sem mensagem") : std::string(trimmed));
    }
    return end;
}

std::vector<std::string> exact_args(const ClipWindow& window, const fs::path& input, const fs::path& exact) {
    tools::FfmpegArgs args{"-y", "-hide_banner", "-loglevel", "error"};
    tools::push_thread_args(args);
    if (auto rate = tools::readrate_arg()) args.insert(args.end(), {"-readrate", *rate});
    // Placed before -i, both times are positions in the source. The picture is encoded anew, so it
    // can begin at window.start instead of at the key frame before it; the sound is still copied.
    args.insert(args.end(),
                {"-ss", decimals(window.start), "-to", decimals(window.end), "-i", input.string()});
    tools::push_video_encoder_args(args, tools::encoder_for_jobs(), kQuality);
    args.insert(args.end(), {"-c:a", "copy", "-movflags", "+faststart", exact.string()});
    return args;
}

// Cuts the clip file itself, not the source, so video_start is a time on the clip's own timeline.
// Everything before the first picture, which is sound alone, is dropped without re-encoding.
std::vector<std::string> head_args(double video_start, const fs::path& clip, const fs::path& head) {
    return {"-y",
            "-hide_banner",
            "-loglevel",
            "error",
            "-ss",
            decimals(video_start),
            "-i",
            clip.string(),
            "-c",
            "copy",
            "-avoid_negative_ts",
            "make_zero",
            "-movflags",
            "+faststart",
            head.string()};
}

// showinfo prints the frame's size at log level "info", so a quieter level would leave nothing to
// read. The null output writes no file; the answer is in the standard error that run_pass
// collects.
std::vector<std::string> frame_probe_args(double at, const fs::path& clip) {
    return {"-hide_banner", "-loglevel",   "info", "-ss",       decimals(std::max(at, 0.0)),
            "-i",           clip.string(), "-an",  "-frames:v", "1",
            "-vf",          "showinfo",    "-f",   "null",      "-"};
}

std::vector<std::string> normalise_args(const media::VideoSize& target, const fs::path& clip,
                                        const fs::path& norm) {
    tools::FfmpegArgs args{"-y", "-hide_banner", "-loglevel", "error"};
    tools::push_thread_args(args);
    if (auto rate = tools::readrate_arg()) args.insert(args.end(), {"-readrate", *rate});
    // setsar=1 marks the pixels as square, so players show the scaled picture at exactly
    // target.width by target.height.
    args.insert(args.end(), {"-i", clip.string(), "-vf",
                             "scale=" + std::to_string(target.width) + ":" + std::to_string(target.height) +
                                 ":flags=lanczos,setsar=1"});
    tools::push_video_encoder_args(args, tools::encoder_for_jobs(), kQuality);
    args.insert(args.end(), {"-c:a", "copy", "-movflags", "+faststart", norm.string()});
    return args;
}

// HEVC, or a picture size that changes inside the file, is re-encoded at the larger size. Answers the
// size the clip has afterwards.
Result<std::optional<media::VideoSize>> normalise_clip(const LiveClipJob& job, const ClipFacts& facts) {
    // Without a header size there is no size to scale to, so the clip is left as it is, whatever
    // its codec.
    if (!facts.size) return facts.size;
    const media::VideoSize header = *facts.size;
    std::optional<media::VideoSize> seen = facts.middle_frame;
    // False only for facts from ffmpeg's input report. A frame run that cannot start leaves `seen`
    // empty, and an unknown size does not count as a difference.
    if (!facts.frame_read) {
        const PassEnd frame =
            run_pass(job, frame_probe_args(facts.duration.value_or(0) * 0.5, job.output), false);
        if (!frame.start_failure) seen = showinfo_frame_size(frame.log);
    }
    if (!(seen && *seen != header) && !facts.hevc) return facts.size;

    // Width and height are chosen separately: a 1280x720 header with a 1920x1080 middle frame
    // gives 1920x1080, so neither part is scaled down. HEVC with no frame size known keeps the
    // header's size.
    const media::VideoSize target =
        seen ? media::VideoSize{std::max(header.width, seen->width), std::max(header.height, seen->height)}
             : header;
    const fs::path norm = corrective_path(job.output, "norm.mp4");
    const PassEnd pass = run_pass(job, normalise_args(target, job.output, norm), true);
    if (pass.start_failure) return error("Erro ao normalizar resolução: " + *pass.start_failure);
    // Unlike the exact and head passes, a failure here fails the whole job: cut_live_clip passes
    // the error on, and finish_live_clip then removes the folder.
    if (!pass.exit.success()) {
        remove_quietly(norm);
        return error("Falha ao normalizar resolução do clipe: " + std::string(trim_ascii(pass.log)));
    }
    std::error_code failure;
    fs::rename(norm, job.output, failure);
    if (failure) return error("Erro ao substituir clipe normalizado: " + failure.message());
    return std::optional<media::VideoSize>(target);
}

// The thumbnail is grabbed from the stream copy while it is probed; a clip that a corrective pass
// replaces gets a new one when the job finishes.
class EarlyThumbnail {
  public:
    // The thread starts at once and reads the job through m_job, so the job has to outlive this
    // object.
    EarlyThumbnail(const LiveClipJob& job, double length)
        : m_job(job), m_thread([this, length] {
              (void)media::ensure_thumbnail_of_length(m_job.folder, m_job.name, ffmpeg_of(m_job), false,
                                                      length);
          }) {}
    // Has to be called before the clip file is replaced. Joining first keeps the thread from
    // reading a file that is being swapped, and from writing a picture after the old ones were
    // deleted. A second call is harmless, since the thread is then no longer joinable.
    void discard() {
        if (m_thread.joinable()) m_thread.join();
        for (const char* extension : {".jpg", ".jpeg", ".png", ".webp"})
            remove_quietly(m_job.folder / (m_job.name + extension));
    }

  private:
    const LiveClipJob& m_job;
    // Declared after m_job because members are initialised in this order and the thread uses m_job
    // immediately. A jthread joins when destroyed, so every early return from cut_live_clip waits
    // for the thumbnail.
    std::jthread m_thread;
};

bool is_stream_line(std::string_view line) {
    return line.starts_with("Stream #");
}

}  // namespace

CutWindow reported_window(const ClipWindow& window, double recorded, double copied, double excess,
                          bool exactly_cut, double head_trim) {
    CutWindow cut;
    // Used when the copy's length says nothing about where it began: the exact pass cut at the
    // asked times, or no length could be measured. The excess is 0 in both cases, so only the head
    // trim moves the start.
    if (exactly_cut || !(copied > 0)) {
        cut.actual_start = window.start - excess + head_trim;
        cut.actual_end = window.end;
        return cut;
    }
    // A stream copy starts at a key frame (of every stream alike, so a picture that starts late takes
    // the sound's lead with it) and stops at the window's end. With that end known to be recorded, the
    // copy is measured back from it: longer or shorter than asked, the difference is at its beginning.
    const double base = recorded > kMinimumLength ? window.end - copied : window.start - excess;
    // Window 60 to 90 with 32 s copied: the base is 90 - 32 = 58, and a head trim of 0.5 gives
    // 58.5 to 90. The end uses the untrimmed base because the trim takes from the front only. With
    // the recorded length unknown and 29 s copied, the base stays 60 and the end becomes 89.
    cut.actual_start = base + head_trim;
    cut.actual_end = base + copied;
    return cut;
}

// ffmpeg treats a playlist without the end-of-list line as still live: it starts near the newest
// segments and keeps reloading for more. The closing line makes it a finite recording that can be
// searched from its start.
std::string closed_playlist_text(std::string text) {
    bool closed = false;
    for_each_line(text, [&](std::string_view line) {
        if (trim_ascii(line) == "#EXT-X-ENDLIST") closed = true;
    });
    if (closed) return text;
    // Without this newline the tag would be glued to an unfinished last line and would not be
    // recognised.
    if (!text.ends_with('\n')) text += '\n';
    text += "#EXT-X-ENDLIST\n";
    return text;
}

Result<std::optional<fs::path>> snapshot_live_playlist(const fs::path& playlist) {
    if (!library::is_m3u8_path(playlist)) return std::optional<fs::path>();
    auto read = records::read_whole_file(playlist);
    if (read.failure != 0)
        return error("Erro ao ler playlist da gravação: " +
                     std::error_code(read.failure, std::generic_category()).message());
    if (!playlist.has_parent_path()) return error("Playlist sem pasta pai");
    // Lies beside the original because relative segment names in a playlist are resolved against
    // the playlist's own folder. The fresh UUID keeps clips cut from one recording at the same
    // time apart.
    fs::path snapshot = playlist.parent_path() / ("clip-" + new_uuid_v4() + ".m3u8");
    if (auto written = records::write_file_atomic(snapshot, closed_playlist_text(std::move(read.text)));
        !written)
        return error("Erro ao gravar snapshot da playlist: " + written.error_text());
    return std::optional<fs::path>(std::move(snapshot));
}

std::optional<double> playlist_text_seconds(std::string_view text) {
    constexpr std::string_view kPrefix = "#EXTINF:";
    double sum = 0;
    for_each_line(text, [&](std::string_view line) {
        line = trim_ascii(line);
        if (!line.starts_with(kPrefix)) return;
        line.remove_prefix(kPrefix.size());
        // Takes the number up to the comma, or the whole rest when there is none:
        // "#EXTINF:6.006,title" adds 6.006. A line whose number cannot be parsed adds nothing.
        if (auto value = parse_decimal(trim_ascii(line.substr(0, line.find(','))))) sum += *value;
    });
    if (!(sum > 0)) return std::nullopt;
    return sum;
}

std::optional<double> playlist_recorded_seconds(const fs::path& playlist) {
    if (!library::is_m3u8_path(playlist)) return std::nullopt;
    auto read = records::read_whole_file(playlist);
    if (read.failure != 0) return std::nullopt;
    return playlist_text_seconds(read.text);
}

Result<ClipWindow> fit_clip_window(double recorded, double start, double end,
                                   std::optional<double> target_duration) {
    const double available = std::max(recorded - kLiveEdgeMargin, 0.0);
    ClipWindow window;
    // Tail mode ignores start and end: 100 s recorded and a target of 30 give 69.8 to 99.8. A
    // target longer than the recording is cut down to what is available. With no usable recorded
    // length the target is ignored and the asked times apply.
    if (recorded > kMinimumLength && target_duration && std::isfinite(*target_duration) &&
        *target_duration > 0) {
        window.tail_mode = true;
        window.length = std::min(*target_duration, available);
        window.start = std::max(available - window.length, 0.0);
        window.end = available;
    } else if (recorded > kMinimumLength && end > available) {
        // Moves the window back by its overshoot to keep its length: 80 to 110 with 100 s recorded
        // overshoots 99.8 by 10.2 and becomes 69.8 to 99.8. Near the beginning it shrinks instead:
        // 5 to 40 with 20 s recorded becomes 0 to 19.8.
        window.start = std::max(start - (end - available), 0.0);
        window.end = available;
        window.length = std::max(available - window.start, 0.0);
    } else {
        window.start = std::max(start, 0.0);
        window.end = end;
        window.length = end - start;
    }
    if (window.length < kMinimumLength) return error(kBeyondRecordedText);
    return window;
}

std::vector<std::string> stream_copy_args(const ClipWindow& window, const fs::path& input,
                                          const fs::path& output) {
    std::vector<std::string> args{"-y",
                                  "-hide_banner",
                                  "-loglevel",
                                  "info",
                                  "-nostats",
                                  "-progress",
                                  "pipe:1",
                                  "-fflags",
                                  "+genpts",
                                  "-ss",
                                  decimals(window.start)};
    // Before -i, -to is a position in the input; after it, -t limits the length of the output.
    // Tail mode therefore asks for a number of seconds from its start, not for a stop position.
    if (!window.tail_mode) args.insert(args.end(), {"-to", decimals(window.end)});
    args.insert(args.end(), {"-i", input.string()});
    if (window.tail_mode) args.insert(args.end(), {"-t", decimals(window.length)});
    args.insert(args.end(), {"-c", "copy", "-avoid_negative_ts", "make_zero", "-movflags", "+faststart",
                             output.string()});
    return args;
}

// Leaves frame_read false and both start times at 0. The missing frame makes normalise_clip probe
// one itself, and the equal start times mean no head pass follows from these facts.
ClipFacts clip_facts_from_report(std::string_view report) {
    ClipFacts facts;
    for_each_line(report, [&](std::string_view line) {
        line = trim_ascii(line);
        if (!is_stream_line(line)) return;
        if (line.find("Video:") != std::string_view::npos) {
            facts.has_video = true;
            if (line.find("Video: hevc") != std::string_view::npos ||
                line.find("Video: h265") != std::string_view::npos)
                facts.hevc = true;
        } else if (line.find("Audio:") != std::string_view::npos) {
            facts.has_audio = true;
        }
    });
    facts.duration = media::duration_from_report(report);
    facts.size = media::video_size_from_report(report);
    return facts;
}

// The interval starts at the middle and spans half a second, so about 15 s into a 30 s clip only a
// few frames are decoded instead of the whole file.
std::vector<std::string> ffprobe_clip_args(const fs::path& clip, double middle) {
    return {
        "-v",
        "error",
        "-read_intervals",
        decimals(std::max(middle, 0.0)) + "%+0.5",
        "-show_entries",
        "format=duration:stream=codec_type,codec_name,width,height,start_time:frame=media_type,width,height",
        "-of",
        "json",
        clip.string()};
}

namespace {

// ffprobe writes times as JSON strings, not numbers, so a plain number is refused here along with
// text that is not a finite decimal.
std::optional<double> decimal_text(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    auto value = parse_decimal(found->get_ref<const std::string&>());
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Sizes, in contrast to times, are JSON numbers. Negative, zero and over-large values give none,
// which keeps the casts to 32 bits exact.
std::optional<media::VideoSize> size_of(const Json& object) {
    auto width = object.find("width");
    auto height = object.find("height");
    if (width == object.end() || height == object.end() || !width->is_number_unsigned() ||
        !height->is_number_unsigned())
        return std::nullopt;
    const auto w = width->get<std::uint64_t>();
    const auto h = height->get<std::uint64_t>();
    if (w == 0 || h == 0 || w > UINT32_MAX || h > UINT32_MAX) return std::nullopt;
    return media::VideoSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace

std::optional<ClipFacts> clip_facts_from_ffprobe(std::string_view json) {
    auto parsed = records::parse_json(json);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto streams = parsed->find("streams");
    // The array must exist but may be empty: the facts then show neither video nor audio, which
    // cut_live_clip takes as a window beyond the recording.
    if (streams == parsed->end() || !streams->is_array()) return std::nullopt;
    ClipFacts facts;
    // Set before any frame is looked at, so it tells that ffprobe was asked. If no video frame
    // came back, middle_frame stays empty and normalise_clip does not try again.
    facts.frame_read = true;
    for (const Json& stream : *streams) {
        if (!stream.is_object()) continue;
        auto type = stream.find("codec_type");
        if (type == stream.end() || !type->is_string()) continue;
        // Only the first stream of each kind counts; later ones do not overwrite its codec, size
        // or start time.
        if (*type == "video" && !facts.has_video) {
            facts.has_video = true;
            auto codec = stream.find("codec_name");
            facts.hevc = codec != stream.end() && (*codec == "hevc" || *codec == "h265");
            facts.size = size_of(stream);
            facts.starts.video = decimal_text(stream, "start_time").value_or(0);
        } else if (*type == "audio" && !facts.has_audio) {
            facts.has_audio = true;
            facts.starts.audio = decimal_text(stream, "start_time").value_or(0);
        }
    }
    if (auto format = parsed->find("format"); format != parsed->end() && format->is_object())
        facts.duration = decimal_text(*format, "duration");
    if (auto frames = parsed->find("frames"); frames != parsed->end() && frames->is_array())
        for (const Json& frame : *frames)
            if (frame.is_object() && frame.value("media_type", "") == "video") {
                facts.middle_frame = size_of(frame);
                break;
            }
    return facts;
}

std::optional<media::VideoSize> showinfo_frame_size(std::string_view text) {
    const std::size_t at = text.find(" s:");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(at + 3);
    std::size_t length = 0;
    while (length < rest.size() && ((rest[length] >= '0' && rest[length] <= '9') || rest[length] == 'x'))
        ++length;
    const std::string_view token = rest.substr(0, length);
    const std::size_t x = token.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    // The digits must be used up entirely and fit 32 bits: "1280x720" gives both numbers, while
    // "1280x720x2" fails because "720x2" is left for the height.
    auto parse = [](std::string_view digits) -> std::optional<std::uint32_t> {
        std::uint32_t value = 0;
        auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || failure != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        return value;
    };
    auto width = parse(token.substr(0, x));
    auto height = parse(token.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return media::VideoSize{*width, *height};
}

Result<CutWindow> cut_live_clip(const LiveClipJob& job, const fs::path& input,
                                const std::function<void(const ClipWindow&)>& on_fitted) {
    std::optional<double> listed = playlist_recorded_seconds(input);
    // Covers plain files and playlists without usable durations. If this fails too, the recorded
    // length is 0, which means unknown, and the window is taken as asked.
    if (!listed) listed = media::probe_duration_seconds(ffmpeg_of(job), input);
    const double recorded = listed.value_or(0);
    const ClipWindow window = TRY(fit_clip_window(recorded, job.start, job.end, job.target_duration));
    if (on_fitted) on_fitted(window);

    FirstPassEnd first = run_stream_copy(job, window, input);
    if (!first.outcome) return first.outcome.error();
    if (!holds_output(job.output)) return error("ffmpeg não produziu saída");

    EarlyThumbnail thumbnail(job, window.length);
    const double middle = window.length * 0.5;
    std::optional<ClipFacts> facts = probe_clip(job, middle);
    // A seek past what a short playlist holds leaves a file without a single stream: nothing was cut.
    if (facts && !facts->has_video && !facts->has_audio) return error(kBeyondRecordedText);
    // The copy's length is relied on only when it has both picture and sound. Otherwise `copied`
    // is 0, which turns off the exact pass, and the head pass needs `counted` itself.
    const bool counted = facts && facts->has_video && facts->has_audio;
    const double copied = counted ? facts->duration.value_or(0) : 0;
    if (copied > 0 && copied < kMinimumLength) return error(kBeyondRecordedText);

    double excess = 0;
    bool exactly_cut = false;
    bool replaced = false;
    if (copied > 0 && !window.tail_mode) {
        excess = std::max(copied - window.length, 0.0);
        // Allows 2 % of the window but at least 3 s: a 30 s window tolerates 3 s, a 300 s window 6
        // s. A smaller excess is kept and shows up in the reported start.
        if (excess > std::max(window.length * 0.02, 3.0)) {
            const fs::path exact = corrective_path(job.output, "exact.mp4");
            thumbnail.discard();
            // Cuts from the input again, not from the copy. If it fails, the longer copy stays the
            // clip and its excess is still reported.
            if (replace_clip_with(run_pass(job, exact_args(window, input, exact), true), exact, job.output)) {
                exactly_cut = true;
                replaced = true;
                excess = 0;
            }
        }
    }

    double head_trim = 0;
    // After the exact pass the start times in `facts` belong to the file that was replaced, so
    // they must not be used.
    if (counted && !exactly_cut) {
        // With sound at 0 and picture at 1.4, the lead is 1.4 and the head pass drops those
        // seconds; the reported start moves forward by the same amount.
        const double lead = facts->starts.video - facts->starts.audio;
        if (lead > kLateVideoLead) {
            const fs::path head = corrective_path(job.output, "head.mp4");
            thumbnail.discard();
            if (replace_clip_with(run_pass(job, head_args(facts->starts.video, job.output, head), false),
                                  head, job.output)) {
                head_trim = lead;
                replaced = true;
            }
        }
    }

    // The codec, size and middle frame must describe the new file before normalise_clip judges
    // them. If this probe fails, normalising is skipped and the size stays unset for
    // finish_live_clip to look up.
    if (replaced) facts = probe_clip(job, middle);
    std::optional<media::VideoSize> size;
    if (facts) {
        const bool reencoded =
            facts->hevc || !facts->frame_read || (facts->middle_frame && facts->middle_frame != facts->size);
        // Decided before normalise_clip runs, so facts without a frame count as a possible
        // re-encode: whether one is needed is not known yet, and the thumbnail thread must be done
        // by then.
        if (reencoded) thumbnail.discard();
        size = TRY(normalise_clip(job, *facts));
    }
    // `copied` is still the length of the first stream copy, which is what the excess and head
    // trim were measured against; the duration below comes from the latest probe.
    CutWindow cut = reported_window(window, recorded, copied, excess, exactly_cut, head_trim);
    if (facts) cut.duration = facts->duration;
    cut.size = size;
    return cut;
}

// Needs job.states to be set and to hold a LibraryState; only the activity log may be absent.
void finish_live_clip(const LiveClipJob& job, const Result<CutWindow>& cut) {
    LibraryState& library = job.states->get<LibraryState>();
    ActivityState* activity = activity_of(job);
    auto close_activity = [&](activity::ActivityStatus status, std::optional<std::string> reason) {
        if (!activity) return;
        // Picks up the output, speed and fps that run_stream_copy stored; a job that failed before
        // that point closes with empty details.
        auto details =
            activity::take_activity_details(*activity, job.clip_id).value_or(activity::RunningDetails{});
        activity::finish_activity(*activity, job.clip_id, status, std::move(reason), std::move(details));
    };

    if (!cut) {
        std::error_code ignored;
        // Takes the clip, any early thumbnail and any corrective file left by a failed rename, all
        // of which lie in this folder.
        fs::remove_all(job.folder, ignored);
        // The interface learns of it from the item and the activity's reason, not from "library://error".
        (void)library::update_library_item(library, job.clip_id, [](library::LibraryItem& item) {
            item.status = library::ItemStatus::Error;
        });
        close_activity(activity::ActivityStatus::Error, cut.error_text());
        return;
    }

    const media::FfmpegTool ffmpeg = ffmpeg_of(job);
    const std::optional<std::string> thumbnail =
        media::ensure_thumbnail_of_length(job.folder, job.name, ffmpeg, false, cut->duration);
    std::optional<double> duration = cut->duration;
    std::optional<media::VideoSize> size = cut->size;
    // One report fills whichever of the two is missing, and a value already known from the cut is
    // not overwritten.
    if (!duration || !size) {
        const auto report = media::probe_report(ffmpeg, job.output);
        if (report && !duration) duration = media::duration_from_report(*report);
        if (report && !size) size = media::video_size_from_report(*report);
    }
    (void)library::update_library_item(library, job.clip_id, [&](library::LibraryItem& item) {
        item.status = library::ItemStatus::Complete;
        // Stored with the folder's name in front, as "<name>/<picture>", because the item's files
        // lie in a folder of their own.
        item.thumbnail_file =
            thumbnail ? std::optional<std::string>(job.name + "/" + *thumbnail) : std::nullopt;
        item.duration_seconds = duration;
        // With no size found, the item keeps the width and height it already had.
        if (size) {
            item.width = size->width;
            item.height = size->height;
        }
    });
    library::request_item_sprites(job.clip_id);
    library::emit_library_progress(job.clip_id, merge::format_clock_time(0), 100.0f);
    close_activity(activity::ActivityStatus::Success, std::nullopt);
}

}  // namespace qv::live_clip
