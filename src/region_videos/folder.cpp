/*
 * Joins a fixed folder name to the data root, resolved on each call.
 */
#include "region_videos/folder.h"

#include "settings/paths.h"

namespace qv::region_videos {

Result<std::filesystem::path> region_videos_dir() {
    return TRY(settings::resolve_data_root()) / "region-videos";
}

}  // namespace qv::region_videos
