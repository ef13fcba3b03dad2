#pragma once
// The folder of region videos: a region's videoFile names a file here, copied in once by content.
#include <filesystem>

#include "base/result.h"

namespace qv::region_videos {

// "region-videos" in the data root; only the path, nothing is created. The data root's error otherwise.
Result<std::filesystem::path> region_videos_dir();

}  // namespace qv::region_videos
