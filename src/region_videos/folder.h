#pragma once
// The folder of region videos: a region's videoFile names a file here, copied in once by content.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/command.h"

namespace qv::region_videos {

// "region-videos" in the data root; only the path, nothing is created. The data root's error otherwise.
Result<std::filesystem::path> region_videos_dir();

struct SavedRegionVideo {
    std::string file;  // 32 hex digits of the content's SHA-256, a dot and the lower-case extension
    std::filesystem::path path;
};

// Copies the file into the folder under its content name, once: a stored file of the same name and
// size is kept. Saves take turns, so two never write the same ".part" file.
Result<SavedRegionVideo> save_region_video(const std::filesystem::path& source);

// The stored file of that name (trimmed; no slashes), or "Vídeo de região não encontrado: {}".
Result<std::filesystem::path> region_video_path(std::string_view file);

// "save_region_video" (on the worker pool: hashing and copying a video takes long) and
// "region_video_path".
std::vector<CommandDef> region_video_commands();

}  // namespace qv::region_videos
