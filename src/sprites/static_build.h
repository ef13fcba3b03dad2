#pragma once
// Building an item's sprite sheets: 320×180 thumbnails at a regular interval, 25 to a 5×5 sheet
// ("s001.jpg", "s002.jpg", …), then "index.json". A short key-frame probe decides whether decoding
// key frames alone is enough. The sheets are made in a sibling folder and swapped in only when the
// run succeeded, so a failed rebuild keeps the sheets there were.
//
//     auto built = build_item_sprites(states, item_id, limits, stop);   // the worker's one call
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "process/spawn.h"
#include "shell/states.h"
#include "sprites/sprite_index.h"
#include "sprites/sprite_source.h"

namespace qv::sprites {

// How long each ffmpeg run may take before its group is killed.
struct SpriteRunLimits {
    std::chrono::milliseconds probe{60'000};
    std::chrono::milliseconds sheet_base{120'000};  // plus the source's length
};

struct SpritePlan {
    SpriteMode mode = SpriteMode::Full;
    double interval = 1.0;
};

// The program, the tools folder as working directory, "-y" "-hide_banner" "-nostats", the thread
// limits, and the extract kind's priority (which also makes the child lead its own group).
process::SpawnOptions sprite_ffmpeg_command(const std::filesystem::path& ffmpeg,
                                            const std::filesystem::path& tools_folder);

// The key-frame probe: key frames of the first 120 seconds decoded, progress on standard output.
process::SpawnOptions keyframe_probe_command(const std::filesystem::path& ffmpeg,
                                             const std::filesystem::path& tools_folder,
                                             const std::filesystem::path& source);
// The sheet run of `plan`, writing "s%03d.jpg" into `folder`, the metadata print on standard output.
process::SpawnOptions sheet_run_command(const std::filesystem::path& ffmpeg,
                                        const std::filesystem::path& tools_folder,
                                        const std::filesystem::path& source, const SpritePlan& plan,
                                        const std::filesystem::path& folder);

// The "-vf" graph: one frame per interval, each fitted into 320×180 over a blurred fill of itself,
// tiled cols×rows, with one "frame:" block per thumbnail printed to standard output. `keep_last` also
// gives the moment the input ends before its whole interval (live strips: 10 s of a 12 s recording).
std::string sprite_tile_filter(double interval, std::uint32_t cols, std::uint32_t rows,
                               bool keep_last = false);

// Thumbnails reported by the metadata print: the last "frame:" number that reads, plus 1.
std::optional<std::uint64_t> count_metadata_frames(std::string_view output);

// The mean key-frame spacing from the probe's progress output (the last readable "frame=" count N
// over its 120 seconds); none when no count reads or N is not above 1.
std::optional<double> keyframe_spacing_from_progress(std::string_view output);

// Key frames alone for long sources and where they are dense enough; the interval grows with the
// duration (a 600th of it, 1 to 10 seconds).
SpritePlan plan_sprites(double duration, std::optional<double> keyframe_spacing);

// The thumbnail count: ceil(duration ÷ interval) at least 1, capped by what the run reported and by
// what the sheets can hold, never 0.
std::uint64_t thumbnail_count(double duration, double interval, std::optional<std::uint64_t> reported,
                              std::size_t sheets);

// The ffmpeg output pattern inside `folder`, with any "%" of the folder's path doubled.
std::string sheet_output_pattern(const std::filesystem::path& folder);

// The sheets of a static source, made anew; the text says why not. (Live strips: live_strips.h.)
Result<void> build_static_sheets(ManagedStates& states, const SpriteSource& source,
                                 const SpriteRunLimits& limits, std::stop_token stop);

// True when the item ends with a usable index (reused, made or, for a running recording, extended).
bool build_sprite_sheets(ManagedStates& states, std::string_view item_id, const SpriteRunLimits& limits,
                         std::stop_token stop = {});

struct SpriteBuild {
    bool ok = false;
    bool live = false;  // the item was a running recording: its strips were built
};
// The same, also telling whether the live branch ran.
SpriteBuild build_item_sprites(ManagedStates& states, std::string_view item_id, const SpriteRunLimits& limits,
                               std::stop_token stop = {});

}  // namespace qv::sprites
