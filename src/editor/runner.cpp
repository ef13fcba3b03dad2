/*
 * Renders a stored edit to an MP4 with one ffmpeg run, then hands the result to an overlay pass
 * and measures the finished file. The job is first resolved into a FirstPassRequest, which becomes
 * an argument list together with the input numbers its filter graph refers to. Those numbers come
 * from counting the inputs already in the list, so the order in which inputs are appended is part
 * of the contract with the graph. Staged files are removed once ffmpeg has ended and before the
 * overlay pass starts. A stop request is looked at after the preparation and after ffmpeg, and is
 * passed on to the overlay pass.
 */
#include "editor/runner.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "activity/activity_state.h"
#include "activity/running_details.h"
#include "base/decimal.h"
#include "editor/filter_graph.h"
#include "editor/overlay_pass.h"
#include "editor/render.h"
#include "editor/staging.h"
#include "library/item_paths.h"
#include "library/operations.h"
#include "media/probe.h"
#include "media/thumbnail.h"
#include "merge/command.h"
#include "merge/progress.h"
#include "settings/paths.h"
#include "settings/performance.h"
#include "tools/dependencies.h"
#include "tools/encoder.h"
#include "tools/ffmpeg_args.h"
#include "tools/ffmpeg_error.h"
#include "tools/proc_log.h"

namespace qv::editor {

namespace fs = std::filesystem;

namespace {

// Used twice: as the start a job's source_rel must have before its source may be removed, and as
// the folder under the content folder that must directly hold it.
constexpr std::string_view kCompiledPrefix = ".editor_compiled";

// Times go to ffmpeg with three decimals, so 2.5 becomes "2.500".
std::string seconds_text(double seconds) {
    return fixed_decimals(seconds, 3);
}

void push(std::vector<std::string>& args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
}

// The number the next input will get. ffmpeg counts inputs from 0 in the order of their "-i", so
// with three in the list the next one is 3. Read it before pushing the input, not after.
std::uint32_t count_of(const std::vector<std::string>& args) {
    return static_cast<std::uint32_t>(std::count(args.begin(), args.end(), "-i"));
}

// "-loop" "1" for a still picture, "-stream_loop" "-1" for a moving one, so it lasts its whole span.
void push_looped_input(std::vector<std::string>& args, bool moving, const std::string& file) {
    if (moving)
        push(args, {"-stream_loop", "-1"});
    else
        push(args, {"-loop", "1"});
    // ffmpeg applies an input option to the "-i" that follows it, so the loop option has to be in
    // the list first.
    push(args, {"-i", file});
}

// The mask then the border input of a layer, each only when it has that file.
LayerInputs push_layer_pictures(std::vector<std::string>& args, const std::optional<std::string>& mask,
                                const std::optional<std::string>& border) {
    // Each number is read just before its own push. With four inputs in the list, a mask becomes 4
    // and a border 5; without a mask the border becomes 4.
    LayerInputs numbers;
    if (mask) {
        numbers.mask = count_of(args);
        push(args, {"-loop", "1", "-i", *mask});
    }
    if (border) {
        numbers.border = count_of(args);
        push(args, {"-loop", "1", "-i", *border});
    }
    return numbers;
}

// Regions still carry the path as the job wrote it, so it is resolved here; a path that
// staged_file turns down counts as no picture.
std::optional<std::string> staged_text(const std::optional<std::string>& path) {
    auto file = staged_file(path);
    return file ? std::optional<std::string>(file->string()) : std::nullopt;
}

// A missing or unreadable file counts as no output, the same as an empty one.
bool holds_output(const fs::path& file) {
    std::error_code failure;
    const auto size = fs::file_size(file, failure);
    return !failure && size > 0;
}

void remove_file(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// A regular file (not a link) directly inside `folder`, by canonical comparison.
bool directly_inside(const fs::path& file, const fs::path& folder) {
    // symlink_status does not follow links, so a link is refused even when it points to a regular
    // file. Both folders are then made canonical, which resolves links and ".." before they are
    // compared; a folder that cannot be resolved gives false.
    std::error_code failure;
    if (!fs::is_regular_file(fs::symlink_status(file, failure))) return false;
    const fs::path parent = fs::canonical(file.parent_path(), failure);
    if (failure) return false;
    const fs::path base = fs::canonical(folder, failure);
    return !failure && parent == base;
}

// The lookup uses the weakly canonical path, so `keep` must hold paths in that same form; another
// spelling of a kept file would not match and the file would be removed.
void remove_unless_kept(const fs::path& file, const std::set<fs::path>& keep) {
    std::error_code ignored;
    if (keep.count(fs::weakly_canonical(file, ignored)) != 0) return;
    fs::remove(file, ignored);
}

// Null when no activity state is registered; callers then skip the running details and still
// render.
ActivityState* activity_of(ManagedStates& states) {
    return states.has<ActivityState>() ? &states.get<ActivityState>() : nullptr;
}

}  // namespace

// Without preserve_original, or with either side unknown, the defaults of OutputSize apply.
// Otherwise each side is rounded down to an even number, as 4:2:0 video needs: 1081 becomes 1080,
// and 1 becomes 2 instead of 0.
OutputSize render_output_size(bool preserve_original, std::optional<std::uint32_t> source_width,
                              std::optional<std::uint32_t> source_height) {
    if (!preserve_original || !source_width || !source_height) return {};
    const auto even = [](std::uint32_t side) { return std::max<std::uint32_t>(side & ~1u, 2); };
    return {.width = even(*source_width), .height = even(*source_height)};
}

// With 12.5 s written of 50 s this reports 25.0%. The percentage is held within 0 and 100, while
// the seconds are shown as they came. The negated test also sends a NaN total to the first
// message, which avoids the division.
std::string cancel_log_line(std::optional<double> last_output_time, double total_seconds) {
    if (!last_output_time || !(total_seconds > 0))
        return "[quorvanto] cancelado antes de o primeiro quadro sair";
    const double t = *last_output_time;
    const double percent = std::clamp(t / total_seconds * 100, 0.0, 100.0);
    return "[quorvanto] cancelado com " + fixed_decimals(percent, 1) + "% feito (" + fixed_decimals(t, 1) +
           "s de " + fixed_decimals(total_seconds, 1) + "s de saída)";
}

// Inputs are appended in this order: scene clips, overlays, assets, audios, masks and borders of
// detached regions, those of assets, region videos. With two scenes, one overlay and one asset,
// the clips are 0 and 1, the overlay 2, the asset 3, and audios start at 4. The request is taken
// by value because region videos get their input numbers written into it and its scenes are moved
// into the result.
FirstPassCommand build_first_pass_command(FirstPassRequest request) {
    FirstPassCommand command;
    auto& args = command.args;
    // Progress goes to stdout and the log stays on stderr, which lets run_first_pass attach a
    // separate sink to each.
    push(args, {"-y", "-hide_banner", "-loglevel", "info", "-nostats", "-progress", "pipe:1"});
    tools::push_thread_args(args, request.threads);

    const std::string source = request.source.string();
    for (const RenderScene& scene : request.scenes) {
        // An input option, so it is repeated for each clip.
        if (request.readrate) push(args, {"-readrate", *request.readrate});
        // The clip is widened by the rolls its joins borrow: a scene from 10 to 15 s with a
        // pre_roll of 0.4 is read from 9.600 to 15.000. Nothing is appended before these inputs,
        // so scene i is input i.
        push(args, {"-ss", seconds_text(scene.start_seconds - scene.pre_roll), "-to",
                    seconds_text(scene.end_seconds + scene.post_roll), "-i", source});
    }
    EditorGraphInputs& inputs = command.inputs;
    for (const RenderScene& scene : request.scenes) {
        if (!scene.overlay) {
            // The empty entry keeps overlay_inputs in step with the scenes, one entry each.
            inputs.overlay_inputs.emplace_back();
            continue;
        }
        inputs.overlay_inputs.push_back(count_of(args));
        push_looped_input(args, scene.overlay->kind != OverlayKind::Image, scene.overlay->path);
    }
    // Assets follow one another without gaps, so the first number is enough: asset k is this
    // number plus k. The audios below work the same way.
    inputs.first_asset_input = count_of(args);
    for (const RenderAsset& asset : request.assets)
        push_looped_input(args, asset.kind == AssetKind::Gif, asset.path);
    inputs.first_audio_input = count_of(args);
    for (const RenderAudio& audio : request.audios) push(args, {"-i", audio.path});

    for (const RenderScene& scene : request.scenes) {
        // Each scene gets a list, even an empty one, and each detached region an entry, even when
        // it has neither picture. Positions therefore follow the order of rows and regions.
        auto& scene_inputs = inputs.detached_inputs.emplace_back();
        for (const EditorRow& row : scene.rows)
            for (const EditorRegion& region : row.regions)
                if (region.detached)
                    scene_inputs.push_back(push_layer_pictures(args, staged_text(region.out_mask_path),
                                                               staged_text(region.out_border_path)));
    }
    for (const RenderAsset& asset : request.assets)
        inputs.asset_inputs.push_back(push_layer_pictures(args, asset.mask_path, asset.border_path));
    for (RenderScene& scene : request.scenes)
        for (EditorRow& row : scene.rows)
            for (EditorRegion& region : row.regions) {
                if (!region.video_ephemeral_path) continue;
                const RegionVideoCut cut = region_video_cut(region, scene);
                // The number is stored in the region itself, and the filter graph reads it from
                // the scenes.
                region.video_input = count_of(args);
                push(args, {"-ss", seconds_text(cut.start), "-t", seconds_text(cut.length), "-i",
                            *region.video_ephemeral_path});
            }

    const EditorGraphLabels labels = editor_graph_labels(request.scenes, request.assets, request.audios,
                                                         request.master_ranges, request.master_volume);
    command.video_label = "[" + labels.video + "]";
    command.audio_label = "[" + labels.audio + "]";
    // Must come after the region videos have their numbers, and after the other inputs are in the
    // list.
    std::string graph = build_editor_filter_graph(request.scenes, inputs, request.assets, request.audios,
                                                  request.master_ranges, request.master_volume, request.width,
                                                  request.height);
    push(args, {"-filter_complex",
                tools::add_vaapi_upload(request.encoder, std::move(graph), command.video_label)});
    push(args, {"-map", command.video_label, "-map", command.audio_label});
    tools::push_video_encoder_args(args, request.encoder, 20);
    // Placed after the inputs, this limits the output to T; looped pictures have no end of their
    // own.
    push(args, {"-t", seconds_text(request.total_seconds)});
    push(args, {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", request.output.string()});
    command.scenes = std::move(request.scenes);
    return command;
}

// Removes the staged files of assets and audios, then a compiled source. The paths come from the
// job's text, so a file is removed only when it lies directly in the expected folder and `keep`
// does not name it. Without a staging folder only the first part is skipped.
void remove_render_temporaries(const EditorJob& job, const fs::path& content,
                               const std::set<fs::path>& keep) {
    if (auto staging = editor_temp_dir()) {
        const auto remove_staged = [&](const std::optional<std::string>& path) {
            if (path && directly_inside(*path, *staging)) remove_unless_kept(*path, keep);
        };
        for (const EditorAsset& asset : job.assets) remove_staged(asset.ephemeral_path);
        for (const EditorAudio& audio : job.audios) remove_staged(audio.ephemeral_path);
    }
    // The prefix alone does not settle it: ".editor_compiled_b/a.mp4" passes here but fails the
    // folder check below, since its parent is a different folder.
    if (!job.source_rel.starts_with(kCompiledPrefix)) return;
    const auto inside = library::confined_relative_path(job.source_rel);
    if (!inside) return;
    const fs::path source = content / *inside;
    if (directly_inside(source, content / kCompiledPrefix)) remove_unless_kept(source, keep);
}

namespace {

struct Prepared {
    media::FfmpegTool ffmpeg;
    fs::path content;
    FirstPassRequest request;
    // The progress value at which the first pass ends and the overlay pass takes over.
    float share = 100;
};

// Stops at the first thing that is missing; its error text becomes the render's failure.
Result<Prepared> prepare_render(ManagedStates& states, const EditorJob& job, const fs::path& output) {
    if (job.keyframes.empty()) return error("Editor sem keyframes");
    Prepared prepared;
    const fs::path program = TRY(tools::resolve_tool_or_report("ffmpeg"));
    const fs::path tools_folder = TRY(tools::ensure_tools_dir());
    prepared.ffmpeg = {program, tools_folder};
    prepared.content = TRY(settings::resolve_content_dir());
    const fs::path source = fs::absolute(TRY(library::resolve_library_path(states, job.source_rel)));
    std::error_code failure;
    if (!fs::exists(source, failure)) return error("Fonte do editor não encontrada: " + job.source_rel);

    // One report gives the length, the sound and the size of the source.
    const auto report = media::probe_report(prepared.ffmpeg, source);
    const double source_seconds = report ? media::duration_from_report(*report).value_or(0) : 0;
    // Without a report the length is 0, so past this check the report is known to exist and the
    // dereferences below rely on that. The negated comparison also refuses NaN.
    if (!(source_seconds > 0)) return error("Não foi possível determinar a duração da fonte");
    const bool source_has_audio = merge::piece_facts_from_report(*report).has_audio;

    FirstPassRequest& request = prepared.request;
    request.source = source;
    request.encoder = tools::encoder_for_jobs();
    const RenderFolders folders = render_folders();
    RenderCut cut = build_render_scenes(job, source_seconds, folders, ffmpeg_sound_probe(), source_has_audio);
    // Keyframes can exist and still leave no scene: one from 30 to 40 s in a 20 s source is
    // clamped to nothing and left out.
    if (cut.scenes.empty()) return error("Nenhum clipe renderizável");
    request.scenes = std::move(cut.scenes);
    request.total_seconds = cut.total;
    // Layers, tracks and volume spans are clamped to the output length, so the scenes have to be
    // cut first.
    request.assets = build_render_assets(job.assets, folders.assets, cut.total);
    request.audios = build_render_audios(job.audios, folders.audios, cut.total);
    request.master_ranges = master_audio_ranges(job.audio_ranges, cut.total);
    request.master_volume = std::clamp(job.audio_master_volume, 0.0f, 4.0f);
    // std::clamp lets NaN through because its comparisons are false, so it is replaced here with
    // unchanged volume.
    if (std::isnan(request.master_volume)) request.master_volume = 1;
    std::optional<media::VideoSize> size;
    if (job.preserve_original) size = media::video_size_from_report(*report);
    const OutputSize frame =
        render_output_size(job.preserve_original, size ? std::optional(size->width) : std::nullopt,
                           size ? std::optional(size->height) : std::nullopt);
    request.width = frame.width;
    request.height = frame.height;
    request.threads = settings::cpu_limit_threads();
    request.readrate = tools::readrate_arg();
    request.output = output;
    prepared.share = render_progress_share(job);
    return prepared;
}

// At most one of the two is set; neither means ffmpeg ended well.
struct FirstPassEnd {
    bool cancelled = false;
    std::optional<std::string> failure;  // the user's text
};

FirstPassEnd run_first_pass(ManagedStates& states, const std::string& item_id, const Prepared& prepared,
                            const FirstPassCommand& command, std::stop_token cancel) {
    const FirstPassRequest& request = prepared.request;
    process::SpawnOptions run{.program = prepared.ffmpeg.program, .args = command.args};
    run.working_dir = prepared.ffmpeg.working_dir;
    settings::apply_job_priority(run, settings::JobKind::Render);
    ActivityState* activity = activity_of(states);
    if (activity) {
        activity::update_running_details(
            *activity, item_id,
            {.output = std::to_string(request.width) + "x" + std::to_string(request.height) + ", " +
                       fixed_decimals(request.total_seconds, 1) + "s"});
        // Recorded before the start, because start_child takes `run` by move.
        activity::record_child_command(*activity, item_id, run);
    }
    tools::CappedLog log;
    auto reader = merge::report_first_pass_progress(item_id, request.total_seconds, prepared.share);
    run.stdout_sink = merge::progress_sink(reader);
    run.stderr_sink = tools::capture_into(log);
    run.stop = cancel;
    run.publish = library::running_job_pid_publisher(states.get<LibraryState>());

    auto started = process::start_child(std::move(run));
    if (!started) return {.cancelled = false, .failure = "spawn ffmpeg: " + started.error_text()};
    started->with_live_pid(library::pin_process_threads);
    const process::ChildExit exit = started->wait();
    // Taken only after the wait, since the stderr sink fills the log while the child runs.
    std::string text = tools::finish_capped_log(std::move(log));
    const merge::ProgressFacts facts = reader->facts();

    FirstPassEnd end;
    // Tested before the exit status, because a stopped ffmpeg also ends without success and would
    // be reported as an error. A stop that arrives just as ffmpeg finishes well still counts as a
    // cancel.
    if (cancel.stop_requested()) {
        text += "\n" + cancel_log_line(facts.last_output_time, request.total_seconds) + "\n";
        end.cancelled = true;
    } else if (!exit.success()) {
        // Reads the text before it is moved into the running details below.
        end.failure = tools::classify_ffmpeg_error(text);
    }
    if (activity)
        activity::update_running_details(*activity, item_id,
                                         {.log = std::move(text), .speed = facts.speed, .fps = facts.fps});
    return end;
}

}  // namespace

RenderOutcome run_editor_render(ManagedStates& states, const std::string& item_id, const fs::path& job_folder,
                                const std::string& folder_name, EditorJob job, std::stop_token cancel,
                                const OverlayWaits& waits) {
    const fs::path output = job_folder / (folder_name + ".mp4");
    auto prepared = prepare_render(states, job, output);
    if (!prepared) return RenderOutcome::failed(prepared.error_text());
    // A stop asked for during the preparation ends here, before any ffmpeg render is started.
    if (cancel.stop_requested()) return RenderOutcome::cancelled();
    std::error_code ignored;
    // An error is ignored here: if the folder is missing, ffmpeg cannot open its output and that
    // failure is reported.
    fs::create_directories(job_folder, ignored);

    // The builder works on a copy, so the request keeps its size, length and encoder for the
    // overlay pass.
    const FirstPassCommand command = build_first_pass_command(prepared->request);
    const FirstPassEnd end = run_first_pass(states, item_id, *prepared, command, cancel);

    // Staged files and the compiled source are the job's own, unless another waiting edit names them.
    const auto keep = files_named_by_waiting_edits(
        library::snapshot_library_items(states.get<LibraryState>()), prepared->content, item_id);
    // Comes before the result is looked at, so a success, a failure and a cancel all clean up.
    remove_render_temporaries(job, prepared->content, keep);
    if (end.cancelled || end.failure) {
        // ffmpeg may have left a partial file.
        remove_file(output);
        return end.cancelled ? RenderOutcome::cancelled() : RenderOutcome::failed(*end.failure);
    }
    library::emit_library_progress(item_id, "00:00", prepared->share);
    // ffmpeg can exit with success and still leave a missing or empty file, which the overlay pass
    // could not use.
    if (!holds_output(output)) {
        remove_file(output);
        return RenderOutcome::failed("ffmpeg não produziu saída");
    }

    const FirstPassRequest& request = prepared->request;
    auto overlaid = run_overlay_pass({.states = states,
                                      .item_id = item_id,
                                      .job_folder = job_folder,
                                      .output = output,
                                      .job = job,
                                      .width = request.width,
                                      .height = request.height,
                                      .total_seconds = request.total_seconds,
                                      .share = prepared->share,
                                      .encoder = request.encoder,
                                      .ffmpeg = prepared->ffmpeg,
                                      .cancel = cancel,
                                      .waits = waits});
    // The pass has already removed what a failure or a cancel leaves unusable.
    if (!overlaid) return RenderOutcome::failed(overlaid.error_text());
    if (*overlaid == OverlayPassEnd::Cancelled) return RenderOutcome::cancelled();

    library::JobOutput result;
    // Probed after the overlay pass, so the stored length and size are those of the finished file
    // and not the planned ones. The thumbnail reuses the measured length.
    const auto facts = media::probe_media(prepared->ffmpeg, output);
    result.thumbnail = media::ensure_thumbnail_of_length(job_folder, folder_name, prepared->ffmpeg, true,
                                                         facts.duration_seconds);
    result.duration_seconds = facts.duration_seconds;
    if (facts.size) {
        result.width = facts.size->width;
        result.height = facts.size->height;
    }
    return RenderOutcome::done(std::move(result));
}

// Leaves the overlay waits at their default. The job is copied, since run_editor_render takes its
// own.
library::JobOutcome run_editor_job(const EditorJob& job, library::JobContext& context) {
    return run_editor_render(context.states, context.item_id, context.folder_path, context.folder_name, job,
                             context.cancel);
}

}  // namespace qv::editor
