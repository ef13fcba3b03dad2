#pragma once
// A throwaway data root (XDG_DATA_HOME) whose tools folder holds Debian's ffmpeg and ffprobe: where the
// benchmarks that run real media jobs start from. Undone when the object goes away.
#include <filesystem>

#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::testing {

struct MediaDataHome {
    TempDir home;
    ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    std::filesystem::path root = home / "data" / "QuorVantoSoftware";
    std::filesystem::path content = root / "content";

    MediaDataHome() { link_system_ffmpeg(root / "tools"); }
};

}  // namespace qv::testing
