#pragma once
// The render's inputs made from a stored edit job: scenes cut to the source with the overlaps their
// joins need and the output length T, region videos with their sound, and the layers, tracks and
// volume spans resolved to files and clamped. Nothing is written; the only child processes are the
// sound probes of region videos.
//
//     auto cut = build_render_scenes(job, source_seconds, render_folders(), ffmpeg_sound_probe());
//     auto assets = build_render_assets(job.assets, folders.assets, cut.total);
//
// A layer counts only when its file is found: saved files are single names inside their folder, staged
// files (layers, masks, borders, region videos) regular files directly in "editor_temp". Anything
// else is dropped like a missing file, so a job's text can never make ffmpeg read elsewhere.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "editor/job.h"
#include "editor/render_inputs.h"

namespace qv::editor {

// The folders layers are looked up in; a folder that cannot be determined is absent.
struct RenderFolders {
    std::optional<std::filesystem::path> overlays;
    std::optional<std::filesystem::path> assets;
    std::optional<std::filesystem::path> audios;
    std::optional<std::filesystem::path> region_videos;
};
RenderFolders render_folders();

// Whether a region video has sound.
using SoundProbe = std::function<bool(const std::filesystem::path&)>;
// ffmpeg of the tools folder reading the file's report: sound when a stream line names "Audio:". No
// ffmpeg, or a probe that cannot run, means no sound.
SoundProbe ffmpeg_sound_probe();

// `folder`/`name` when `name` is one plain name and a file is there.
std::optional<std::filesystem::path> saved_file(const std::optional<std::filesystem::path>& folder,
                                                std::string_view name);
// The staged file a job names by path, when it is one of ours.
std::optional<std::filesystem::path> staged_file(const std::optional<std::string>& path);

struct RenderCut {
    std::vector<RenderScene> scenes;
    double total = 0;  // T: the sum of the scenes' lengths
};

// Every keyframe clamped to [0, source], the ones shorter than 0.01 s left out, their overlays and
// region videos looked up, then the joins' overlaps applied. `source_has_audio` false gives every
// scene silence for its sound.
RenderCut build_render_scenes(const EditorJob& job, double source_seconds, const RenderFolders& folders,
                              const SoundProbe& probe, bool source_has_audio = true);

// The overlaps of the joins: a join of d seconds after scene i borrows h seconds of source on each
// side (h the smallest of d/2, 0.4 of either scene and the source left around them) and becomes 2h
// long; below h = 0.02, and after the last scene, the join is dropped.
void apply_transition_overlaps(std::vector<RenderScene>& scenes, double source_seconds);

// The stretch of a region's own video shown in its scene, in the video's own seconds.
struct RegionVideoCut {
    double start = 0;
    double length = 0.05;
};
RegionVideoCut region_video_cut(const EditorRegion& region, const RenderScene& scene);

// Takes assets from the front of `rest` until one enters the list (a file found, a span of at least
// 0.01 s within [0, T]); none at the end.
std::optional<RenderAsset> next_render_asset(std::span<const EditorAsset>& rest,
                                             const std::optional<std::filesystem::path>& folder,
                                             double total);
std::vector<RenderAsset> build_render_assets(std::span<const EditorAsset> assets,
                                             const std::optional<std::filesystem::path>& folder,
                                             double total);

// The same for added tracks; their ranges count from the track's start and stay inside it.
std::optional<RenderAudio> next_render_audio(std::span<const EditorAudio>& rest,
                                             const std::optional<std::filesystem::path>& folder,
                                             double total);
std::vector<RenderAudio> build_render_audios(std::span<const EditorAudio> audios,
                                             const std::optional<std::filesystem::path>& folder,
                                             double total);

// A track's range on the output timeline, kept when at least 0.01 s of it lies on the track.
std::optional<RenderAudioRange> clip_audio_range(const EditorAudioRange& range, double track_start,
                                                 double track_end);

// The source's volume spans within [0, T], the ones shorter than 0.01 s left out.
std::vector<RenderAudioRange> master_audio_ranges(std::span<const EditorAudioRange> ranges, double total);

}  // namespace qv::editor
