/*
 * Carries a caption job from stored description to finished MP4 in the job folder. run_caption_job
 * resolves and checks everything first, then writes one side file, either a picture list or a
 * subtitle script, and starts ffmpeg with arguments from caption_burn_args. Side files are named
 * relative to the folder, so ffmpeg must run with it as working directory. After the run the side
 * files are removed and the result is measured from the output itself.
 */
#include "caption_burn/runner.h"

#include <cstring>
#include <system_error>

#include "activity/activity_state.h"
#include "activity/running_details.h"
#include "base/utf8.h"
#include "caption_burn/ass_writer.h"
#include "caption_burn/start_caption.h"
#include "editor/file_bytes.h"
#include "editor/overlay_pass.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "media/thumbnail.h"
#include "merge/progress.h"
#include "merge/runner.h"
#include "records/store_file.h"
#include "settings/performance.h"
#include "tools/encoder.h"
#include "tools/ffmpeg_args.h"

namespace qv::caption_burn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBlank = "cap_blank.png";
constexpr const char* kFrameList = "frames.txt";
// The name is spelled out again in the filter text of caption_burn_args; both must change
// together.
constexpr const char* kScript = "subs.ass";

void push(std::vector<std::string>& args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
}

void remove_in(const fs::path& folder, const std::string& name) {
    // The error is swallowed, so removing a file that this run did not write does no harm.
    std::error_code ignored;
    fs::remove(folder / name, ignored);
}

// Whatever the outcome once ffmpeg ran: the side files go, the font stays.
void remove_side_files(const fs::path& folder, const CaptionJob& job) {
    // Just one of the script and the list is written per run; the names are tried regardless.
    for (const char* name : {kScript, kFrameList, kBlank}) remove_in(folder, name);
    for (const CaptionFrameRef& frame : job.frames)
        if (editor::is_job_file_name(frame.file)) remove_in(folder, frame.file);
}

// Null when no ActivityState is registered; the job then runs without recording details.
ActivityState* activity_of(ManagedStates& states) {
    return states.has<ActivityState>() ? &states.get<ActivityState>() : nullptr;
}

}  // namespace

std::optional<std::string> find_font_file(const fs::path& job_folder) {
    std::error_code failure;
    fs::directory_iterator entries(job_folder, failure);
    if (failure) return std::nullopt;
    for (const fs::directory_entry& entry : entries) {
        // The comparison is exact and drops one extension: "font.ttf" matches, "font.tar.gz" has
        // the stem "font.tar" and does not.
        if (entry.path().filename().stem() != "font") continue;
        std::error_code unreadable;
        // When the size cannot be read, file_size returns the largest possible value, so the entry
        // is skipped as too big.
        if (!entry.is_regular_file(unreadable) || entry.file_size(unreadable) > kMaxFontBytes) continue;
        records::FileText file = records::read_whole_file(entry.path());
        if (file.failure == 0 && !file.text.empty()) return std::move(file.text);
    }
    return std::nullopt;
}

std::string caption_frame_list(const std::vector<CaptionFrameRef>& frames, double total) {
    return editor::write_frame_list(frames, kBlank, total);
}

std::vector<std::string> caption_burn_args(const CaptionJob& job, const BurnInputs& inputs) {
    std::vector<std::string> args{"-y",       "-hide_banner", "-loglevel", "info",
                                  "-nostats", "-progress",    "pipe:1"};
    tools::push_thread_args(args);
    // An input option, so it must stand before the first "-i", the source video.
    if (auto rate = tools::readrate_arg()) push(args, {"-readrate", *rate});
    if (!job.frames.empty()) {
        // Input 1, the pictures, is stretched to the video's size, such as 1920:1080, so that
        // overlaying at 0:0 covers the whole frame; rgba keeps their transparency. The "?" in
        // "0:a?" below lets a video without sound through.
        const std::string graph = "[1:v]scale=" + std::to_string(inputs.width) + ":" +
                                  std::to_string(inputs.height) +
                                  ":flags=bilinear,format=rgba,setsar=1[ov];[0:v][ov]overlay=0:0[v]";
        // "-safe" "1": the list may name only plain files beside it.
        push(args,
             {"-i", inputs.source.string(), "-f", "concat", "-safe", "1", "-i", kFrameList, "-filter_complex",
              tools::add_vaapi_upload(inputs.encoder, graph, "[v]"), "-map", "[v]", "-map", "0:a?"});
    } else {
        // "fontsdir=." makes the filter look for fonts in the job folder, and is added only when
        // the job names a font of its own.
        push(args, {"-i", inputs.source.string(), "-vf",
                    job.font_name ? "subtitles=subs.ass:fontsdir=." : "subtitles=subs.ass"});
    }
    tools::push_video_encoder_args(args, inputs.encoder, 20);
    // Audio is copied without re-encoding, and faststart moves the index to the front of the file.
    // The output path has to close the list.
    push(args, {"-c:a", "copy", "-movflags", "+faststart", inputs.output.string()});
    return args;
}

library::JobOutcome run_caption_job(const CaptionJob& job, library::JobContext& context) {
    using library::JobOutcome;
    auto ffmpeg = merge::resolve_merge_ffmpeg();
    if (!ffmpeg) return JobOutcome::failed(ffmpeg.error_text());
    // Blanks around the name pass start_caption, which checked the trimmed name: so is it read here.
    const std::string source_rel = trim_white_space(job.source_rel);
    if (source_rel.empty()) return JobOutcome::failed("Fonte da legenda não encontrada");
    auto source = library::resolve_library_path(context.states, source_rel);
    if (!source) return JobOutcome::failed(source.error_text());
    std::error_code failure;
    if (!fs::exists(*source, failure)) return JobOutcome::failed("Fonte da legenda não encontrada");
    // Checked before anything is written, because these names go into the list ffmpeg reads and
    // are later deleted from the folder.
    for (const CaptionFrameRef& frame : job.frames)
        if (!editor::is_job_file_name(frame.file))
            return JobOutcome::failed("Nome de imagem da legenda inválido: " + utf8_lossy(frame.file));

    const fs::path& folder = context.folder_path;
    BurnInputs inputs{.source = *source, .output = folder / (context.folder_name + ".mp4")};
    // If the probe fails, the 1920 × 1080 defaults of BurnInputs stay in force.
    if (auto size = media::probe_video_size(*ffmpeg, *source)) {
        inputs.width = size->width;
        inputs.height = size->height;
    }
    // Zero stands for an unknown duration, both in the picture list and in the progress report.
    const double total = media::probe_duration_seconds(*ffmpeg, *source).value_or(0);
    inputs.encoder = tools::encoder_for_jobs();

    // Pictures win over the script. caption_burn_args makes the same test, and the two must agree,
    // or ffmpeg would be given a file that was not written.
    if (!job.frames.empty()) {
        if (int code =
                editor::write_file_bytes(folder / kFrameList, caption_frame_list(job.frames, total), false))
            return JobOutcome::failed(std::string("Erro ao escrever frames: ") + std::strerror(code));
    } else {
        // The script writer gets only a view of these bytes, so font must live through the call.
        const auto font = find_font_file(folder);
        const std::string script = write_caption_ass(
            job, inputs.width, inputs.height, font ? std::optional<std::string_view>(*font) : std::nullopt);
        if (int code = editor::write_file_bytes(folder / kScript, script, false))
            return JobOutcome::failed(std::string("Erro ao escrever legenda: ") + std::strerror(code));
    }

    process::SpawnOptions run{.program = ffmpeg->program, .args = caption_burn_args(job, inputs)};
    run.working_dir = folder;
    settings::apply_job_priority(run, settings::JobKind::Caption);
    run.publish = library::running_job_pid_publisher(context.states.get<LibraryState>());
    ActivityState* activity = activity_of(context.states);
    // Recorded before the launch, since run is moved away below.
    if (activity) activity::record_child_command(*activity, context.item_id, run);

    // Last chance to stop without starting a process.
    if (context.cancel.stop_requested()) {
        remove_side_files(folder, job);
        return JobOutcome::cancelled();
    }
    // Set by the callback once a child exists; it separates a failed launch from an ffmpeg that
    // ran and failed.
    bool started = false;
    merge::MergeRunEnd end =
        merge::run_merge_ffmpeg(std::move(run), merge::report_caption_progress(context.item_id, total),
                                inputs.output, context.cancel, [&started](process::RunningChild& child) {
                                    started = true;
                                    child.with_live_pid(library::pin_process_threads);
                                });
    if (!started) {
        // The pictures came with the job and cannot be rebuilt here, so they stay when ffmpeg
        // never ran.
        remove_in(folder, kScript);
        return JobOutcome::failed(end.outcome ? std::string("Erro ao executar ffmpeg")
                                              : end.outcome.error_text());
    }
    // Comes before the outcome is examined, so failed and cancelled runs keep their log too.
    if (activity)
        activity::update_running_details(*activity, context.item_id,
                                         {.log = end.log, .speed = end.facts.speed, .fps = end.facts.fps});
    // A partial MP4 must not remain as if finished. Cancellation outranks failure, as a stopped
    // ffmpeg may report an error as well.
    if (end.cancelled || !end.outcome) {
        std::error_code ignored;
        fs::remove(inputs.output, ignored);
        remove_side_files(folder, job);
        return end.cancelled ? JobOutcome::cancelled() : JobOutcome::failed(end.outcome.error_text());
    }
    remove_side_files(folder, job);

    library::JobOutput result;
    // Probed afresh, because the input size may have been a default. If this fails, the job still
    // succeeds, without dimensions and with the thumbnail treated as not portrait.
    const auto size = media::probe_video_size(*ffmpeg, inputs.output);
    if (size) {
        result.width = size->width;
        result.height = size->height;
    }
    result.thumbnail =
        media::ensure_thumbnail(folder, context.folder_name, *ffmpeg, size && size->portrait());
    result.duration_seconds = media::probe_duration_seconds(*ffmpeg, inputs.output);
    return JobOutcome::done(std::move(result));
}

}  // namespace qv::caption_burn
