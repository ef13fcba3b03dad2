#pragma once
// Thumbnails of a recording that is still running: rows of ten ("l00000-<batch ms>.jpg", …), one
// thumbnail every 5 s. Each build reads a closed snapshot of the growing playlist, keeps the complete
// strips of the last index, renders the rest from where they end, writes "index.json" and only then
// deletes the strips it no longer names, so the index on disk always names existing files.
//
//     auto built = build_live_strips(states, source, limits, stop);   // source.live is set
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "process/spawn.h"
#include "shell/states.h"
#include "sprites/sprite_index.h"
#include "sprites/sprite_source.h"
#include "sprites/static_build.h"

namespace qv::sprites {

inline constexpr double kLiveInterval = 5.0;
inline constexpr std::uint32_t kLiveCols = 10;
inline constexpr std::uint32_t kLiveRows = 1;

// The folder's ".jpg" names (invalid UTF-8 replaced) in byte order; "Erro ao ler miniaturas: {}".
Result<std::vector<std::string>> collect_strip_names(const std::filesystem::path& folder);

// An index of live strips of the fixed geometry (5 s apart, 10 × 1); anything else is rendered again.
bool is_usable_live_index(const SpriteIndex& index);

// The first min(complete, files) strips of the index, in order; none without an index.
std::vector<std::string> keep_live_strips(const std::optional<SpriteIndex>& index, std::uint64_t complete);

// Deletes the folder's ".jpg" entries that `files` does not name; what cannot go stays.
void prune_live_strips(const std::filesystem::path& sprites_dir, const std::vector<std::string>& files);

// "l{:05}-{}.jpg": the strip's number, then the batch's time in milliseconds since the epoch.
std::string live_strip_name(std::uint64_t number, std::int64_t batch_ms);

// The strip run from `covered` seconds of the snapshot, "s%05d.jpg" into `tmp`. Only local files are
// read, so a playlist naming a web address makes no request.
process::SpawnOptions strip_run_command(const std::filesystem::path& ffmpeg,
                                        const std::filesystem::path& tools_folder,
                                        const std::filesystem::path& snapshot, double covered,
                                        const std::filesystem::path& tmp);

// The live build: success also when nothing new was recorded since a usable index.
Result<void> build_live_strips(ManagedStates& states, const SpriteSource& source,
                               const SpriteRunLimits& limits, std::stop_token stop);

}  // namespace qv::sprites
