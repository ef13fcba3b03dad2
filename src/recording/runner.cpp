/*
 * Records one live stream with two child processes joined by a pipe: yt-dlp writes the stream to
 * its standard output and ffmpeg cuts it into HLS segments and a playlist. run_recording_task
 * drives this: it starts a progress watcher on its own thread, settles the address, runs the
 * pipeline once and perhaps again with cookies, then hands one outcome to finalize_recording. The
 * watcher and both attempts share one counter, and the children's pids are kept in the item's job
 * handle. An outcome without an error stands for success, and a requested stop is reported the
 * same way.
 */
#include "recording/runner.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "activity/activity_state.h"
#include "activity/running_details.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "downloads/credentials.h"
#include "library/library_state.h"
#include "net/url_text.h"
#include "process/spawn.h"
#include "process/unique_fd.h"
#include "runtime/task.h"
#include "settings/paths.h"
#include "sites/web_address.h"
#include "tools/dependencies.h"
#include "tools/proc_log.h"
#include "youtube_live/pages.h"
#include "ytdlp/address.h"
#include "ytdlp/credentials.h"
#include "ytdlp/output.h"

namespace qv::recording {

namespace fs = std::filesystem;

namespace {

// Holds no leading separator: the watch address already has a query and joins it with "&", the
// live address joins it with "?".
constexpr std::string_view kPageQuery = "hl=en&persist_hl=1";
// Once ffmpeg has ended, yt-dlp has nowhere to write; it is given this long to notice before its group
// is killed, so it can never hang on a stream nobody reads.
constexpr std::chrono::seconds kYtdlpGraceAfterFfmpeg{3};

// Null when no activity state is registered, so callers test the pointer before each update.
ActivityState* activity_of(ManagedStates& states) {
    return states.has<ActivityState>() ? &states.get<ActivityState>() : nullptr;
}

// The pid lives in the item's entry while the child runs and leaves it before the child is reaped,
// so a kill through `job_handles` never reaches a reused pid.
process::PidPublisher publish_into_job_handle(LibraryState& library, const std::string& item_id) {
    // Neither callback locks the mutex; it is handed to the publisher beside them. The library is
    // captured by reference and must outlive the child, while the id is copied.
    return process::PidPublisher{&library.job_handles_mutex,
                                 [&library, item_id](pid_t pid) {
                                     if (auto found = library.job_handles.find(item_id);
                                         found != library.job_handles.end())
                                         found->second.pids.push_back(pid);
                                 },
                                 [&library, item_id](pid_t pid) {
                                     auto found = library.job_handles.find(item_id);
                                     // The entry may already have been removed by the time the
                                     // child ends; then there is no pid to take out.
                                     if (found == library.job_handles.end()) return;
                                     std::erase(found->second.pids, pid);
                                 }};
}

// Looks for the channel handle in two places. An owner address ending in "/@canal" gives "canal";
// one without "@" is kept whole. If the owner address is missing or nothing follows its "@", the
// canonical path is tried.
std::optional<std::string> handle_from_watch_page(const std::string& body) {
    if (auto owner = youtube_live::scrape_quoted_after(body, "\"ownerProfileUrl\":\"")) {
        const std::size_t at = owner->rfind('@');
        std::string handle = at == std::string::npos ? *owner : owner->substr(at + 1);
        if (!handle.empty()) return handle;
    }
    // The searched text already includes "/@", so the result is the bare handle.
    auto canonical = youtube_live::scrape_quoted_after(body, "\"canonicalBaseUrl\":\"/@");
    if (canonical && !canonical->empty()) return canonical;
    return std::nullopt;
}

// True only if the page's player data names this very video and marks it as live. A channel's live
// page may show another broadcast, which would otherwise be recorded in its place. Each JSON type
// is checked before it is read, so an unexpected page gives false instead of an exception.
bool is_current_live(const std::string& body, const std::string& video_id) {
    auto player = youtube_live::scrape_json_object_after(body, "ytInitialPlayerResponse =");
    if (!player || !player->is_object()) return false;
    auto details = player->find("videoDetails");
    if (details == player->end() || !details->is_object()) return false;
    auto id = details->find("videoId");
    auto live = details->find("isLive");
    return id != details->end() && id->is_string() && id->get<std::string>() == video_id &&
           live != details->end() && live->is_boolean() && live->get<bool>();
}

// Picks the message from most to least specific: advice on a login problem, yt-dlp's last problem
// line, the last such line in the joint log, then simply the log's last line. yt-dlp's own text is
// searched first because the joint log ends with ffmpeg's, which could hide the cause. With no log
// at all, ffmpeg's exit is described.
std::string attempt_error(const std::string& address, const std::string& log, const std::string& ytdlp_text,
                          const process::ChildExit& ffmpeg_exit) {
    if (log.empty()) return "Gravação falhou (ffmpeg " + ffmpeg_exit.describe() + ")";
    if (auto advice = ytdlp::explain_ytdlp_auth_error(address, log)) return *advice;
    if (auto line = ytdlp::last_ytdlp_problem_line(ytdlp_text)) return *line;
    if (auto line = ytdlp::last_ytdlp_problem_line(log)) return *line;
    const std::size_t last = log.rfind('\n');
    return trim_white_space(last == std::string::npos ? log : log.substr(last + 1));
}

// For failures that come before ffmpeg is running, when there is a message but no log to show.
RecordingOutcome failed(std::string message) {
    return RecordingOutcome{.error = std::move(message), .log = std::nullopt};
}

}  // namespace

// The first attempt's error stays the headline, and the second one's goes into the log. With
// errors "A" and "B" and logs "x" and "y", the error is "A" and the log reads x, a blank line, the
// marker, B, y. Missing parts become empty text.
RecordingOutcome combine_cookie_attempts(const RecordingOutcome& first, const RecordingOutcome& second) {
    return RecordingOutcome{.error = first.error,
                            .log = first.log.value_or("") + "\n\n" + kCookieRetryMarker + "\n" +
                                   second.error.value_or("") + "\n" + second.log.value_or("")};
}

// Streams are copied, not re-encoded, so segments are cut at key frames and may run longer than
// the 4 seconds asked for. A list size of 0 keeps every segment in the playlist, and append_list
// continues a playlist that already exists. Progress goes to standard output in the form
// progress_microseconds reads, and -nostats keeps the usual status line out of the log.
std::vector<std::string> ffmpeg_capture_args(const fs::path& live_folder) {
    return {"-hide_banner",
            "-loglevel",
            "info",
            "-f",
            "mpegts",
            "-i",
            "pipe:0",
            "-c",
            "copy",
            "-map",
            "0",
            "-f",
            "hls",
            "-hls_time",
            "4",
            "-hls_list_size",
            "0",
            "-hls_flags",
            "append_list+independent_segments",
            "-hls_segment_type",
            "mpegts",
            "-hls_segment_filename",
            (live_folder / kSegmentPattern).string(),
            (live_folder / kPlaylistName).string(),
            "-progress",
            "pipe:1",
            "-nostats"};
}

// Reads one progress line: "out_time_us=4000000" gives 4000000, while other keys and
// "out_time_us=N/A" give nothing.
std::optional<std::uint64_t> progress_microseconds(std::string_view line) {
    line = trim_ascii(line);
    constexpr std::string_view kKey = "out_time_us=";
    if (!line.starts_with(kKey)) return std::nullopt;
    std::string_view value = trim_ascii(line.substr(kKey.size()));
    // from_chars doesn't accept a leading plus, so it is removed first. A minus stays and makes
    // the unsigned parse fail.
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t number = 0;
    auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole value must be a number: "12x" stops early and is refused, as is a number too large
    // for 64 bits.
    if (failure != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return number;
}

// Swaps a YouTube video address for its channel's "/live" address, but only after that page shows
// the same video live. For a video "abc" on channel "canal", the result ends in "/@canal/live".
// Whatever can't be confirmed returns the given url unchanged, so this step never makes a
// recording fail.
std::string youtube_live_address(const std::string& url, std::stop_token stop) {
    if (!sites::is_youtube_url(url)) return url;
    auto video_id = youtube_live::extract_youtube_video_id(url);
    if (!video_id) return url;
    const std::string site = youtube_live::youtube_site();
    auto watch = youtube_live::fetch_youtube_page(
        site + "/watch?v=" + net::percent_encode(*video_id) + "&" + std::string(kPageQuery), stop);
    // A refused or rate-limited first page ends the lookup before a second request is made. The
    // test for a missing body also has to come before the body is used.
    if (watch.status == 0 || watch.status == 403 || watch.status == 429 || !watch.body ||
        youtube_live::is_youtube_rate_limited(watch.final_url, watch.body))
        return url;
    auto handle = handle_from_watch_page(*watch.body);
    if (!handle) return url;
    auto live = youtube_live::fetch_youtube_page(
        site + "/@" + net::percent_encode(*handle) + "/live?" + std::string(kPageQuery), stop);
    if (live.status == 0 || !live.body || !is_current_live(*live.body, *video_id)) return url;
    return site + "/@" + *handle + "/live";
}

// Runs one attempt and blocks until both children have ended. An outcome without an error means
// something was recorded, ffmpeg ended well, or a stop came before the children started.
// `use_cookies` has an effect only with a cookies file and a YouTube address.
RecordingOutcome run_recording_pipeline(ManagedStates& states, const RecordingTask& task,
                                        const std::string& address, ProgressCounter& counter,
                                        bool use_cookies) {
    auto ytdlp_program = tools::resolve_tool_or_report("yt-dlp");
    if (!ytdlp_program) return failed(ytdlp_program.error_text());
    auto ffmpeg_program = tools::resolve_tool_or_report("ffmpeg");
    if (!ffmpeg_program) return failed(ffmpeg_program.error_text());
    auto tools_folder = tools::ensure_tools_dir();
    if (!tools_folder) return failed(tools_folder.error_text());
    auto content = settings::resolve_content_dir();
    if (!content) return failed(content.error_text());
    const fs::path live = *content / task.folder / kLiveFolder;
    const fs::path playlist = live / kPlaylistName;

    // "-o -" sends the media to standard output, which becomes the pipe to ffmpeg.
    std::vector<std::string> ytdlp_args{"-o", "-", "--no-playlist"};
    if (task.max_height) {
        const std::string height = std::to_string(*task.max_height);
        // For 720 this gives "b[height<=720]/bv*[height<=720]+ba/b": a single format within the
        // limit, else video and audio joined, else the best one at any height. The limit is thus a
        // preference, and a stream with no smaller format is still recorded.
        ytdlp_args.insert(ytdlp_args.end(),
                          {"-f", "b[height<=" + height + "]/bv*[height<=" + height + "]+ba/b"});
    }
    // MPEG-TS output is needed because ffmpeg is told to expect that format on its input. The
    // quiet options leave mostly problems in the captured text, which is later searched for the
    // error.
    ytdlp_args.insert(ytdlp_args.end(), {"--hls-use-mpegts", "--no-part", "--quiet", "--no-progress",
                                         "--ffmpeg-location", ffmpeg_program->string()});
    const ytdlp::DownloadCredentials credentials = downloads::load_download_credentials();
    // The Twitch token travels in a private configuration file that lives until yt-dlp has ended.
    auto credential_file = ytdlp::push_ytdlp_auth_args(credentials, ytdlp_args, address);
    if (!credential_file) return failed(credential_file.error_text());
    if (use_cookies && credentials.cookies_file && sites::is_youtube_url(address))
        ytdlp_args.insert(ytdlp_args.end(), {"--cookies", credentials.cookies_file->string()});
    tools::push_js_runtime_args(ytdlp_args);
    // The address goes in last, after every option has been added.
    ytdlp::push_address_arg(ytdlp_args, address);

    const std::vector<std::string> ffmpeg_args = ffmpeg_capture_args(live);

    // A stop that arrived during the preparation ends here, before any child is started.
    if (task.stop.stop_requested()) return {};
    auto& library = states.get<LibraryState>();
    ActivityState* activity = activity_of(states);

    // Both ends go to the children; the core keeps no copy, so either side sees the other end.
    process::Pipe pipe;
    if (!process::make_pipe(pipe))
        return failed(std::string("Erro ao conectar pipe: ") + std::strerror(errno));

    // Both buffers are filled while the children run, so they are declared before them and outlive
    // them. They are read only after both waits.
    std::string ytdlp_raw;
    tools::CappedLog ffmpeg_log;
    process::SpawnOptions ytdlp_run{.program = *ytdlp_program, .args = ytdlp_args};
    ytdlp_run.working_dir = *tools_folder;
    ytdlp_run.die_with_app = true;
    ytdlp_run.stdout_sink = process::OutputSink::to_fd(std::move(pipe.write));
    ytdlp_run.stderr_sink = tools::capture_all_into(ytdlp_raw);
    ytdlp_run.stop = task.stop;
    ytdlp_run.publish = publish_into_job_handle(library, task.item_id);
    auto ytdlp_child = process::start_child(std::move(ytdlp_run));
    if (!ytdlp_child) return failed("Erro ao executar yt-dlp: " + ytdlp_child.error_text());

    process::SpawnOptions ffmpeg_run{.program = *ffmpeg_program, .args = ffmpeg_args};
    ffmpeg_run.working_dir = *tools_folder;
    ffmpeg_run.die_with_app = true;
    ffmpeg_run.stdin_source = process::InputSource::from_fd(std::move(pipe.read));
    // Relaxed order is enough, as the counter is a lone number and no other data is published
    // through it.
    ffmpeg_run.stdout_sink = process::OutputSink::lines([&counter](std::string line) {
        if (auto value = progress_microseconds(line)) counter.store(*value, std::memory_order_relaxed);
    });
    ffmpeg_run.stderr_sink = tools::capture_into(ffmpeg_log);
    ffmpeg_run.stop = task.stop;
    ffmpeg_run.publish = publish_into_job_handle(library, task.item_id);

    // Recorded before ffmpeg starts, so the command lines can be seen even if that start fails.
    if (activity) {
        const std::string record = std::string(use_cookies ? "yt-dlp (repetição com cookie)" : "yt-dlp") +
                                   ":\n" + activity::describe_command_line(*ytdlp_program, ytdlp_args).line +
                                   "\n\nffmpeg:\n" +
                                   activity::describe_command_line(*ffmpeg_program, ffmpeg_args).line;
        activity::update_running_details(*activity, task.item_id, {.command = record});
    }

    auto ffmpeg_child = process::start_child(std::move(ffmpeg_run));
    if (!ffmpeg_child) return failed("Erro ao executar ffmpeg: " + ffmpeg_child.error_text());

    // ffmpeg is waited for first: it normally ends when yt-dlp closes its end of the pipe, and if
    // it ends earlier the grace period below applies.
    const process::ChildExit ffmpeg_exit = ffmpeg_child->wait();
    {
        // If yt-dlp ends in time, leaving the block makes the jthread request a stop and join,
        // which cuts the sleep short and skips the kill. The join also means the thread can't
        // touch the child after this block.
        std::jthread give_up([&ytdlp_child](std::stop_token ended) {
            if (runtime::sleep_for(ended, kYtdlpGraceAfterFfmpeg)) ytdlp_child->kill();
        });
        (void)ytdlp_child->wait();
    }

    const std::string ytdlp_text = trim_white_space(utf8_lossy(ytdlp_raw));
    const std::string ffmpeg_text = trim_white_space(tools::finish_capped_log(std::move(ffmpeg_log)));
    // Trimming the joined text matters: with both parts empty only the line break is left, and the
    // log must then count as empty.
    const std::string log = trim_white_space(ytdlp_text + "\n" + ffmpeg_text);
    if (activity && !log.empty()) activity::update_running_details(*activity, task.item_id, {.log = log});

    // Either sign is enough. A stream that broke off with an error but left segments still counts
    // as a recording.
    if (playlist_has_segments(playlist) || ffmpeg_exit.success()) return {};
    return RecordingOutcome{.error = attempt_error(address, log, ytdlp_text, ffmpeg_exit),
                            .log = log.empty() ? std::nullopt : std::optional(log)};
}

void run_recording_task(ManagedStates& states, RecordingTask task) {
    // Shared ownership, because the detached watcher may still read the counter after this
    // function has returned.
    auto counter = std::make_shared<ProgressCounter>(0);
    runtime::LongTask([&states, id = task.item_id, folder = task.folder, counter](std::stop_token) {
        watch_recording_progress(states, id, folder, *counter);
    }).detach();

    const std::string address = youtube_live_address(task.url, task.stop);
    RecordingOutcome first = run_recording_pipeline(states, task, address, *counter, false);
    RecordingOutcome outcome = first;
    // The whole log is preferred for the bot check, since the error may be just one line of it.
    // The error text is used when the log was empty.
    const std::string& bot_text = first.log ? *first.log : first.error.value_or("");
    // The retry needs a failure, no stop, a YouTube address, a bot check in the text and a cookies
    // file. The credentials are loaded last, so they are read only when all the rest holds.
    if (first.error && !task.stop.stop_requested() && sites::is_youtube_url(address) &&
        ytdlp::ytdlp_bot_check(bot_text) && downloads::load_download_credentials().cookies_file) {
        RecordingOutcome second = run_recording_pipeline(states, task, address, *counter, true);
        // A successful second attempt replaces the first entirely; if both fail, the two are
        // merged.
        outcome = second.error ? combine_cookie_attempts(first, second) : second;
    }

    // The stop token already killed both children's groups before their reap, with what they started.
    if (task.stop.stop_requested()) outcome = RecordingOutcome{};
    // Reached after success, failure and stop alike, so the item is finalised whichever way the
    // attempts ended.
    finalize_recording(states, task.item_id, task.folder, std::move(outcome));
}

}  // namespace qv::recording
