/*
 * Downloads one item with yt-dlp and reports how that ended. run_download_job checks the address
 * and the tools, builds the arguments, starts the child and waits for it, while a second thread
 * applies StallWatch to the child's output and the size of the job folder. Output lines feed the
 * progress events and the log. Cancel and stall both kill the child through one stop source, and
 * the order of the checks afterwards decides which of the two is reported. A finished video then
 * gets its thumbnail, length and size.
 */
#include "library/download_job.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "activity/activity_state.h"
#include "activity/running_details.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "downloads/credentials.h"
#include "library/operations.h"
#include "library/partial_files.h"
#include "media/probe.h"
#include "media/thumbnail.h"
#include "process/spawn.h"
#include "runtime/task.h"
#include "settings/performance.h"
#include "sites/web_address.h"
#include "tools/dependencies.h"
#include "twitch/clip_media.h"
#include "ytdlp/address.h"
#include "ytdlp/credentials.h"
#include "ytdlp/output.h"

namespace qv::library {

namespace {

namespace fs = std::filesystem;
using Clock = StallWatch::Clock;

// Bounds the work of each size scan, which is repeated at every stall check.
constexpr std::size_t kFolderEntriesLooked = 512;

// What the stdout reader leaves for the job: the last non-empty line, for the log.
struct StdoutTail {
    // Guards last_line, which the output sink writes and download_log reads.
    std::mutex mutex;
    std::string last_line;
};

// The folder serves as working directory for yt-dlp and is also handed to the ffmpeg steps after
// the download.
struct DownloadTools {
    fs::path ytdlp;
    fs::path ffmpeg;
    fs::path deno;
    fs::path folder;
};

// Stops at the first tool that cannot be resolved, in this order, so the user is told about one at
// a time.
Result<DownloadTools> resolve_download_tools() {
    DownloadTools tools;
    tools.ytdlp = TRY(tools::resolve_tool_or_report("yt-dlp"));
    tools.ffmpeg = TRY(tools::resolve_tool_or_report("ffmpeg"));
    tools.deno = TRY(tools::resolve_tool_or_report("deno"));
    tools.folder = TRY(tools::ensure_tools_dir());
    return tools;
}

// A Twitch clip is fetched as its single file when its address can be had here; otherwise yt-dlp
// is left to find it.
std::optional<std::string> direct_clip_address(const DownloadJob& job) {
    // No slug means the address is not a clip, and the job's own address is used. A failure
    // further down has the same effect but leaves a line on stderr.
    auto slug = twitch::twitch_clip_slug(job.url);
    if (!slug) return std::nullopt;
    auto media = twitch::resolve_twitch_clip_media(*slug, job.max_height);
    if (media) return std::move(media).value();
    std::fprintf(stderr, "[download] clipe %s nao resolveu aqui (%s); vai pelo yt-dlp\n", slug->c_str(),
                 media.error_text().c_str());
    return std::nullopt;
}

std::string text_of(const fs::path& path) {
    std::string text = path_text_lossy(path);
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// In a yt-dlp output template a percent sign opens a field and "%%" stands for a literal one: "50%
// off" becomes "50%% off".
std::string doubled_percent(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// An empty file counts as no video, and so does one whose type or size cannot be read.
bool holds_video(const fs::path& file) {
    std::error_code failure;
    if (!fs::is_regular_file(file, failure)) return false;
    const auto size = fs::file_size(file, failure);
    return !failure && size > 0;
}

// The last stdout line is added under its own label, since it shows how far the download got
// before it ended.
std::string download_log(const ytdlp::YtdlpOutputWatch& watch, StdoutTail& tail) {
    std::string log = watch.recent_text();
    std::lock_guard lock(tail.mutex);
    if (!tail.last_line.empty()) log += "\n[ultimo progresso] " + tail.last_line;
    return log;
}

}  // namespace

// yt-dlp tries the parts between slashes from left to right. A height of 720 puts
// "bv*[height<=720][ext=mp4]+ba[ext=m4a]" first, then looser forms with the same limit, and at
// last the unlimited choice, so a video offered only above 720 is still downloaded. A direct clip
// file has no separate streams to choose from, and its height was already considered when its
// address was resolved.
std::string download_format_selector(std::optional<std::uint32_t> max_height, bool direct_clip_file) {
    constexpr std::string_view best = "bv*[ext=mp4]+ba[ext=m4a]/bv*+ba/b";
    if (direct_clip_file) return "b";
    if (!max_height) return std::string(best);
    const std::string h = std::to_string(*max_height);
    return "bv*[height<=" + h + "][ext=mp4]+ba[ext=m4a]/bv*[height<=" + h + "]+ba/b[height<=" + h + "]/" +
           std::string(best);
}

// The "*" marks a time range. Cuts "1:00" and "2:30" give "*1:00-2:30", a start alone "*1:00-inf"
// and an end alone "*0-2:30". Without cuts the whole video is fetched.
std::optional<std::string> download_section(const std::optional<std::string>& cut_start,
                                            const std::optional<std::string>& cut_end) {
    if (cut_start && cut_end) return "*" + *cut_start + "-" + *cut_end;
    if (cut_start) return "*" + *cut_start + "-inf";
    if (cut_end) return "*0-" + *cut_end;
    return std::nullopt;
}

// Cuts "1:00" and "2:30" give 90 seconds, an end of "2:30" alone gives 150. A start alone has no
// known length, and an end that is not after the start gives none either.
std::optional<double> download_section_seconds(const std::optional<std::string>& cut_start,
                                               const std::optional<std::string>& cut_end) {
    const auto start = cut_start ? ytdlp::parse_clock_seconds(*cut_start) : std::nullopt;
    const auto end = cut_end ? ytdlp::parse_clock_seconds(*cut_end) : std::nullopt;
    if (start && end && *end > *start) return *end - *start;
    if (!start && end && *end > 0) return *end;
    return std::nullopt;
}

// Folder "/v/a1" and name "a1" give "/v/a1/a1.%(ext)s". The field at the end is the only one left
// for yt-dlp to fill in.
std::string download_output_template(const fs::path& folder, std::string_view name) {
    return doubled_percent(text_of(folder)) + "/" + doubled_percent(name) + ".%(ext)s";
}

// Counts only files directly in the folder. Unreadable entries are skipped and a folder that
// cannot be listed gives 0, which is enough because the caller looks only for a change between two
// scans.
std::uint64_t job_folder_bytes(const fs::path& folder) {
    std::uint64_t total = 0;
    std::size_t seen = 0;
    std::error_code failure;
    for (fs::directory_iterator entry(folder, failure), end;
         !failure && entry != end && seen < kFolderEntriesLooked; entry.increment(failure), ++seen) {
        std::error_code entry_failure;
        if (!entry->is_regular_file(entry_failure)) continue;
        const auto size = entry->file_size(entry_failure);
        if (!entry_failure) total += size;
    }
    return total;
}

// The start counts as the latest change, so a full limit must pass before a stall can be reported.
StallWatch::StallWatch(std::chrono::milliseconds limit, Clock::time_point start, std::uint64_t folder_bytes)
    : m_limit(limit), m_bytes(folder_bytes), m_bytes_changed(start) {}

bool StallWatch::stalled(Clock::time_point now, Clock::time_point last_line, std::uint64_t folder_bytes) {
    // Any difference counts as life, a smaller size too, as when partial files are removed after a
    // merge.
    if (folder_bytes != m_bytes) {
        m_bytes = folder_bytes;
        m_bytes_changed = now;
    }
    // Both signs must be silent for the whole limit. With 240 seconds, a last line at 100 and a
    // last size change at 200, a check at 340 does not report a stall, and one at 440 does.
    return now - last_line >= m_limit && now - m_bytes_changed >= m_limit;
}

std::string no_cookies_text() {
    return std::string(kNoCookiesOpening) +
           ": nenhum arquivo cookies.txt está configurado. Exporte um pela extensão \"Get cookies.txt "
           "LOCALLY\" e envie em Configurações > Sistema > Autenticação.";
}

std::string stalled_text(std::chrono::milliseconds limit) {
    // The cast drops the remainder: 240,000 ms reads as 4 minutes, 90,000 ms as 1.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
    return "O yt-dlp parou de responder: passou " + std::to_string(minutes) +
           " minutos sem escrever uma linha e sem mexer em nenhum arquivo da pasta, e foi encerrado. O log "
           "completo está no Monitoramento, neste item.";
}

JobOutcome run_download_job(const DownloadJob& job, JobContext& context) {
    // The address goes to yt-dlp behind "--": only a full web address is accepted.
    if (!ytdlp::is_ytdlp_address(job.url)) return JobOutcome::failed(std::string(ytdlp::kInvalidAddressText));
    // A YouTube address may go ahead without cookies; any other site is turned down here, before a
    // tool is resolved or a process started.
    if (!sites::is_youtube_url(job.url) && !downloads::cookies_file_exists())
        return JobOutcome::failed(no_cookies_text());
    auto tools = resolve_download_tools();
    if (!tools) return JobOutcome::failed(tools.error_text());

    const auto clip_file = direct_clip_address(job);
    const std::string url = clip_file.value_or(job.url);
    // Resolving a clip can take a while, so a cancel that came meanwhile is honoured before any
    // child exists.
    if (context.cancel.stop_requested()) return JobOutcome::cancelled();

    std::vector<std::string> args{"-o",
                                  download_output_template(context.folder_path, context.folder_name),
                                  "--no-playlist",
                                  "-f",
                                  download_format_selector(job.max_height, clip_file.has_value()),
                                  "--merge-output-format",
                                  "mp4",
                                  "--remux-video",
                                  "mp4",
                                  "--newline",
                                  "--progress",
                                  "--ffmpeg-location",
                                  tools->ffmpeg.string(),
                                  "--js-runtimes",
                                  "deno:" + tools->deno.string()};
    if (auto section = download_section(job.cut_start, job.cut_end))
        args.insert(args.end(), {"--download-sections", *section, "--downloader-args", "ffmpeg:-nostdin"});
    // The result stays in scope until the function returns, so it outlives the child that was
    // given these arguments.
    auto credential_file = ytdlp::push_ytdlp_auth_args(downloads::load_download_credentials(), args, url);
    if (!credential_file) return JobOutcome::failed(credential_file.error_text());
    // Must be the last change to args: whatever follows "--" is read as an address and no longer
    // as an option.
    ytdlp::push_address_arg(args, url);

    const std::string item_id = context.item_id;
    // Shared by both sinks, the stall thread and this function. The callback holds its own copy of
    // the item id, so it does not depend on this function's locals.
    auto watch = std::make_shared<ytdlp::YtdlpOutputWatch>(
        download_section_seconds(job.cut_start, job.cut_end), [item_id](const ytdlp::YtdlpProgress& p) {
            emit_library_progress(item_id, p.eta, float(p.progress));
        });
    auto tail = std::make_shared<StdoutTail>();

    // Kept apart from context.cancel so that a stall can kill the child without looking like a
    // cancel by the user.
    std::stop_source kill_child;
    process::SpawnOptions run{.program = tools->ytdlp, .args = std::move(args)};
    run.working_dir = tools->folder;
    settings::apply_job_priority(run, settings::JobKind::Download);
    run.stderr_sink = ytdlp::ytdlp_stderr_sink(watch);
    run.stdout_sink = process::OutputSink::lines([watch, tail, item_id](std::string line) {
        // Comes before any filtering, so every stdout line counts as a sign of life, blank ones
        // too.
        watch->touch();
        if (auto p = ytdlp::download_progress(line))
            emit_library_progress(item_id, p->eta, float(p->progress));
        const std::string_view trimmed = trim_ascii(line);
        if (trimmed.empty()) return;
        std::lock_guard lock(tail->mutex);
        tail->last_line = std::string(trimmed);
    });
    run.stop = kill_child.get_token();
    run.publish = running_job_pid_publisher(context.states.get<LibraryState>());
    ActivityState* activity =
        context.states.has<ActivityState>() ? &context.states.get<ActivityState>() : nullptr;
    // Has to happen before start_child, which takes run by move.
    if (activity) activity::record_child_command(*activity, item_id, run);

    // If the cancel has already fired, the callback runs at once and the child is started with a
    // token that is already stopped. Being declared after kill_child, it is destroyed first and
    // never refers to a dead object.
    std::stop_callback kill_on_cancel(context.cancel, [&kill_child] { kill_child.request_stop(); });
    auto started = process::start_child(std::move(run));
    if (!started) return JobOutcome::failed("Erro ao executar yt-dlp: " + started.error_text());

    // A plain bool is enough: the stall thread writes it, and it is read only after the join
    // below.
    bool stalled = false;
    const DownloadTimings timings = context.options.download;
    const fs::path folder = context.folder_path;
    std::jthread stall_watch([&, watch](std::stop_token finished) {
        StallWatch rule(timings.stall_limit, Clock::now(), job_folder_bytes(folder));
        // A false answer means the child has ended and the thread was asked to stop, so the wait
        // is cut short instead of lasting a full interval.
        while (runtime::sleep_for(finished, timings.check_every)) {
            if (!rule.stalled(Clock::now(), watch->last_activity(), job_folder_bytes(folder))) continue;
            stalled = true;
            kill_child.request_stop();
            return;
        }
    });
    const process::ChildExit exit = started->wait();
    stall_watch.request_stop();
    stall_watch.join();
    watch->finish();

    const std::string log = download_log(*watch, *tail);
    // Stored before the outcome is decided, so the log is kept for successful, failed and
    // cancelled downloads alike.
    if (activity) activity::update_running_details(*activity, item_id, {.log = log});

    const bool finished = exit.success() && !stalled && !context.cancel.stop_requested();
    if (!finished) remove_partial_download_files(context.folder_path);
    // Checked first, because a killed child also exits without success. The stall follows for the
    // same reason, and only then does the exit status speak for yt-dlp itself.
    if (context.cancel.stop_requested()) return JobOutcome::cancelled();
    if (stalled) return JobOutcome::failed(stalled_text(timings.stall_limit));
    if (!exit.success()) return JobOutcome::failed(ytdlp::ytdlp_failure_reason(job.url, log));

    // The merge and remux options above ask for mp4, and the output template uses the folder's
    // name, so the video is expected under exactly this name.
    const fs::path video = context.folder_path / (context.folder_name + ".mp4");
    // yt-dlp may end well without writing anything (a filtered format, a skipped post-processor).
    if (!holds_video(video))
        return JobOutcome::failed(
            "O yt-dlp terminou sem gravar o vídeo na pasta do item. O log completo está "
            "no Monitoramento, neste item.");
    const media::FfmpegTool ffmpeg{tools->ffmpeg, tools->folder};
    JobOutput output;
    // A section's length is known ahead, so its thumbnail need not wait for the probe.
    auto [thumbnail, facts] =
        media::thumbnail_beside_probe(context.folder_path, context.folder_name, ffmpeg, false,
                                      download_section_seconds(job.cut_start, job.cut_end));
    output.thumbnail = std::move(thumbnail);
    output.duration_seconds = facts.duration_seconds;
    // Without a known size, width and height stay empty and the download still counts as done.
    if (facts.size) {
        output.width = facts.size->width;
        output.height = facts.size->height;
    }
    return JobOutcome::done(std::move(output));
}

}  // namespace qv::library
