/*
 * Turns an edit job into the plain values a render works from: scenes cut to the source's length,
 * picture layers, sound tracks and master volume ranges. build_render_scenes resolves each
 * region's video, fits the transitions between neighbouring scenes and adds up the total; the
 * layer, track and range builders take a total to end their items at. File names and paths go
 * through saved_file or staged_file first, and an item whose file is not found is left out instead
 * of failing the render.
 */
#include "editor/render.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "assets/folder.h"
#include "audios/folder.h"
#include "editor/staging.h"
#include "media/probe.h"
#include "merge/command.h"
#include "overlays/folder.h"
#include "region_videos/folder.h"
#include "tools/dependencies.h"
#include "uploads/uploaded_file.h"

namespace qv::editor {

namespace fs = std::filesystem;

namespace {

// In seconds: a scene, layer, track or range shorter than this after clamping is dropped.
constexpr double kMinSpan = 0.01;
// Compared with half a transition, so the shortest transition kept lasts 0.04 seconds.
constexpr double kMinOverlap = 0.02;

// A value below `low` or not a number gives `low`.
double clamp_to(double value, double low, double high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

// The comparison is false for a value that is not a number, so that gives `low` too.
double at_least(double value, double low) {
    return value >= low ? value : low;
}

// A folder that could not be had becomes an absent one, in which saved_file finds nothing; the
// other folders stay usable.
std::optional<fs::path> known(Result<fs::path> folder) {
    if (!folder) return std::nullopt;
    return std::move(*folder);
}

// An overlay whose file is not found costs the scene only its overlay, not its place in the cut.
std::optional<RenderOverlay> scene_overlay(const EditorKeyframe& keyframe, const RenderFolders& folders) {
    if (!keyframe.overlay) return std::nullopt;
    auto file = saved_file(folders.overlays, keyframe.overlay->file);
    if (!file) return std::nullopt;
    return RenderOverlay{.path = file->string(), .kind = keyframe.overlay->kind};
}

// A region's own video: a saved one (probed for sound), else a staged one (heard never), else none.
void resolve_region_video(EditorRegion& region, const RenderFolders& folders, const SoundProbe& probe) {
    // The region is a copy of the job's, so values left in these two fields must not pass for
    // results of this render.
    region.video_input.reset();
    region.video_has_audio = false;
    if (region.video_file) {
        if (auto saved = saved_file(folders.region_videos, *region.video_file)) {
            // From here on the one field holds the path to use, whether the video was saved or
            // staged; a saved video replaces a staged path.
            region.video_ephemeral_path = saved->string();
            // Without a probe the video counts as silent.
            region.video_has_audio = probe && probe(*saved);
            return;
        }
    }
    // Also reached when a saved name is given but its file is not found. A path that staged_file
    // refuses is cleared, so no later step can open it.
    auto staged = staged_file(region.video_ephemeral_path);
    region.video_ephemeral_path = staged ? std::optional<std::string>(staged->string()) : std::nullopt;
}

}  // namespace

RenderFolders render_folders() {
    return {.overlays = known(overlays::overlays_dir()),
            .assets = known(assets::assets_dir()),
            .audios = known(audios::audios_dir()),
            .region_videos = known(region_videos::region_videos_dir())};
}

// The tools are looked up on every call, not when the probe is made. A missing tool or a failed
// report reads as "no sound".
SoundProbe ffmpeg_sound_probe() {
    return [](const fs::path& video) {
        auto program = tools::tool_path("ffmpeg");
        auto folder = tools::tools_dir();
        if (!program || !folder) return false;
        auto report = media::probe_report({*program, *folder}, video);
        return report && merge::piece_facts_from_report(*report).has_audio;
    };
}

std::optional<fs::path> saved_file(const std::optional<fs::path>& folder, std::string_view name) {
    // The name is checked before it is joined to the folder, since a joined path could otherwise
    // lead elsewhere.
    if (!folder || !uploads::is_plain_file_name(name)) return std::nullopt;
    const fs::path file = *folder / std::string(name);
    std::error_code failure;
    // With the error code given, a failed lookup answers false instead of throwing, so it counts
    // as not found.
    if (!fs::is_regular_file(file, failure)) return std::nullopt;
    return file;
}

std::optional<fs::path> staged_file(const std::optional<std::string>& path) {
    if (!path || !is_staged_file(*path)) return std::nullopt;
    return fs::path(*path);
}

RenderCut build_render_scenes(const EditorJob& job, double source_seconds, const RenderFolders& folders,
                              const SoundProbe& probe, bool source_has_audio) {
    RenderCut cut;
    for (const EditorKeyframe& keyframe : job.keyframes) {
        // With a 10 second source, a keyframe of 8 to 14 becomes 8 to 10, and one of 12 to 14
        // becomes 10 to 10 and is dropped.
        const double start = clamp_to(keyframe.start_seconds, 0, source_seconds);
        const double end = clamp_to(keyframe.end_seconds, 0, source_seconds);
        if (end - start < kMinSpan) continue;
        RenderScene scene;
        scene.rows = keyframe.rows;
        scene.overlay = scene_overlay(keyframe, folders);
        scene.scene_transition = keyframe.scene_transition;
        scene.start_seconds = start;
        scene.end_seconds = end;
        scene.source_has_audio = source_has_audio;
        for (EditorRow& row : scene.rows)
            for (EditorRegion& region : row.regions) resolve_region_video(region, folders, probe);
        cut.scenes.push_back(std::move(scene));
    }
    // Runs once all scenes are in place, because a transition needs its next scene, and that is
    // the next one kept, not the next keyframe.
    apply_transition_overlaps(cut.scenes, source_seconds);
    // Pre-roll and post-roll are not counted: an overlap leaves the total as it is.
    for (const RenderScene& scene : cut.scenes) cut.total += scene.end_seconds - scene.start_seconds;
    return cut;
}

void apply_transition_overlaps(std::vector<RenderScene>& scenes, double source_seconds) {
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        auto& transition = scenes[i].scene_transition;
        if (!transition) continue;
        if (i + 1 == scenes.size()) {
            transition.reset();
            continue;
        }
        RenderScene& scene = scenes[i];
        RenderScene& next = scenes[i + 1];
        // Half the transition, taken from each side of the cut. A scene gives at most 0.4 of its
        // length at either end, so two transitions never use it up; the last two limits are the
        // footage the source has after this scene and before the next. Duration 1 between scenes 0
        // to 4 and 4 to 5 of a 10 second source: min(0.5, 1.6, 0.4, 6, 4) = 0.4, so the transition
        // lasts 0.8.
        const double h =
            std::min({0.5 * transition->duration, 0.4 * (scene.end_seconds - scene.start_seconds),
                      0.4 * (next.end_seconds - next.start_seconds),
                      at_least(source_seconds - scene.end_seconds, 0), at_least(next.start_seconds, 0)});
        // Negated so that a duration that is not a number is dropped too; it stands first in the
        // list above, where min keeps it.
        if (!(h >= kMinOverlap)) {
            transition.reset();
            continue;
        }
        transition->duration = 2 * h;
        scene.post_roll = h;
        next.pre_roll = h;
    }
}

RegionVideoCut region_video_cut(const EditorRegion& region, const RenderScene& scene) {
    const double length = at_least(scene.end_seconds - scene.start_seconds, 0.05);
    const double start = at_least(region.video_start.value_or(0), 0);
    // An end at or before the start counts as absent, and the video then runs for the scene's
    // length.
    const double end = region.video_end && *region.video_end > start ? *region.video_end : start + length;
    // Never longer than the scene, nor under 0.05 seconds: start 2 and end 9 in a 4 second scene
    // give 2 and 4.
    return {.start = start, .length = at_least(std::min(end - start, length), 0.05)};
}

// Takes assets off the front of the caller's `rest` until one gives a usable layer, so the next
// call goes on behind it; nullopt means `rest` is used up.
std::optional<RenderAsset> next_render_asset(std::span<const EditorAsset>& rest,
                                             const std::optional<fs::path>& folder, double total) {
    while (!rest.empty()) {
        const EditorAsset& asset = rest.front();
        rest = rest.subspan(1);
        // A staged path, once present, decides alone: if it is refused, the saved file is not
        // tried, unlike for a region's video.
        const auto file =
            asset.ephemeral_path ? staged_file(asset.ephemeral_path) : saved_file(folder, asset.file);
        if (!file) continue;
        RenderAsset layer;
        layer.path = file->string();
        layer.object_fit = asset.object_fit.value_or("contain");
        layer.border_color = asset.border_color.value_or("#000000");
        layer.shadow_color = asset.shadow_color;
        if (auto mask = staged_file(asset.mask_ephemeral_path)) layer.mask_path = mask->string();
        if (auto border = staged_file(asset.border_ephemeral_path)) layer.border_path = border->string();
        // A transition with no kind at either end is left absent.
        if (asset.transition && (asset.transition->in_kind != TransitionKind::None ||
                                 asset.transition->out_kind != TransitionKind::None))
            layer.transition = asset.transition;
        layer.start_seconds = at_least(asset.start_seconds, 0);
        // A total that is not a number means no limit.
        layer.end_seconds = std::isnan(total) ? asset.end_seconds : std::min(asset.end_seconds, total);
        layer.x = asset.x;
        layer.y = asset.y;
        layer.width = asset.width;
        layer.height = asset.height;
        layer.rotation_deg = clamp_to(asset.rotation_deg.value_or(0), -360, 360);
        layer.opacity = clamp_to(asset.opacity.value_or(1), 0, 1);
        layer.crop_top = clamp_to(asset.crop_top.value_or(0), 0, 0.99);
        layer.crop_right = clamp_to(asset.crop_right.value_or(0), 0, 0.99);
        layer.crop_bottom = clamp_to(asset.crop_bottom.value_or(0), 0, 0.99);
        layer.crop_left = clamp_to(asset.crop_left.value_or(0), 0, 0.99);
        layer.border_width = at_least(asset.border_width.value_or(0), 0);
        layer.radius_tl = clamp_to(asset.radius_tl.value_or(0), 0, 0.5);
        layer.radius_tr = clamp_to(asset.radius_tr.value_or(0), 0, 0.5);
        layer.radius_br = clamp_to(asset.radius_br.value_or(0), 0, 0.5);
        layer.radius_bl = clamp_to(asset.radius_bl.value_or(0), 0, 0.5);
        layer.shadow_blur = at_least(asset.shadow_blur.value_or(0), 0);
        layer.shadow_offset_x = asset.shadow_offset_x.value_or(0);
        layer.shadow_offset_y = asset.shadow_offset_y.value_or(0);
        layer.shadow_opacity = clamp_to(asset.shadow_opacity.value_or(1), 0, 1);
        layer.shape_blur = clamp_to(asset.shape_blur.value_or(0), 0, 1);
        layer.flip_x = asset.flip_x.value_or(false);
        layer.flip_y = asset.flip_y.value_or(false);
        layer.kind = asset.kind;
        // Drops layers that begin at or past the total, and times that are not numbers; the loop
        // then tries the next asset.
        if (layer.end_seconds - layer.start_seconds >= kMinSpan) return layer;
    }
    return std::nullopt;
}

// The span is taken by value, so the caller's own is not moved. Layers keep the order of the
// assets.
std::vector<RenderAsset> build_render_assets(std::span<const EditorAsset> assets,
                                             const std::optional<fs::path>& folder, double total) {
    std::vector<RenderAsset> layers;
    while (auto layer = next_render_asset(assets, folder, total)) layers.push_back(std::move(*layer));
    return layers;
}

// Range times count from the track's start and come out on the output's timeline: 2 to 10 in a
// track of 5 to 12 becomes 7 to 12.
std::optional<RenderAudioRange> clip_audio_range(const EditorAudioRange& range, double track_start,
                                                 double track_end) {
    const auto place = [&](double offset) {
        return std::min(std::max(track_start + at_least(offset, 0), track_start), track_end);
    };
    const double start = place(range.start_seconds);
    const double end = place(range.end_seconds);
    if (!(end - start >= kMinSpan)) return std::nullopt;
    return RenderAudioRange{.start_seconds = start,
                            .end_seconds = end,
                            .volume = static_cast<float>(clamp_to(range.volume, 0, 1))};
}

std::optional<RenderAudio> next_render_audio(std::span<const EditorAudio>& rest,
                                             const std::optional<fs::path>& folder, double total) {
    while (!rest.empty()) {
        const EditorAudio& audio = rest.front();
        rest = rest.subspan(1);
        const auto file =
            audio.ephemeral_path ? staged_file(audio.ephemeral_path) : saved_file(folder, audio.file);
        if (!file) continue;
        RenderAudio track;
        track.path = file->string();
        track.start_seconds = at_least(audio.start_seconds, 0);
        track.end_seconds = std::isnan(total) ? audio.end_seconds : std::min(audio.end_seconds, total);
        // Only held at 0 or above: a track may be louder than 1, while its ranges are clamped to
        // 1.
        track.volume = static_cast<float>(at_least(audio.volume, 0));
        // Uses the track's times after clamping, so ranges past the total are shortened or dropped
        // with it.
        for (const EditorAudioRange& range : audio.ranges)
            if (auto clipped = clip_audio_range(range, track.start_seconds, track.end_seconds))
                track.ranges.push_back(*clipped);
        if (track.end_seconds - track.start_seconds >= kMinSpan) return track;
    }
    return std::nullopt;
}

std::vector<RenderAudio> build_render_audios(std::span<const EditorAudio> audios,
                                             const std::optional<fs::path>& folder, double total) {
    std::vector<RenderAudio> tracks;
    while (auto track = next_render_audio(audios, folder, total)) tracks.push_back(std::move(*track));
    return tracks;
}

// Unlike a track's ranges, these already count from the output's start and are only clamped: with
// a total of 10, -1 to 3 becomes 0 to 3.
std::vector<RenderAudioRange> master_audio_ranges(std::span<const EditorAudioRange> ranges, double total) {
    std::vector<RenderAudioRange> kept;
    for (const EditorAudioRange& range : ranges) {
        const double start = at_least(range.start_seconds, 0);
        const double end = std::min(range.end_seconds, total);
        if (!(end - start >= kMinSpan)) continue;
        kept.push_back({.start_seconds = start,
                        .end_seconds = end,
                        .volume = static_cast<float>(clamp_to(range.volume, 0, 1))});
    }
    return kept;
}

}  // namespace qv::editor
