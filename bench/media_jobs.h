#pragma once
// Shared by the benchmarks of media jobs: a lavfi source clip with a tone, and waiting for a queued
// library item to finish.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "library/library_state.h"
#include "process/spawn.h"
#include "support/media_clips.h"

namespace qv::bench {

// `video` (a lavfi source without its duration, e.g. "testsrc2=s=1080x1920:r=30") with a 440 Hz tone,
// `seconds` long, as H.264 + AAC in `file`; its folder is created first.
inline void make_source_clip(const std::filesystem::path& file, const std::string& video, int seconds) {
    std::filesystem::create_directories(file.parent_path());
    const std::string length = std::to_string(seconds);
    process::SpawnOptions run{
        .program = qv::testing::kSystemFfmpeg,
        .args = {"-y",        "-hide_banner", "-loglevel", "error",
                 "-f",        "lavfi",        "-i",        video + ":d=" + length,
                 "-f",        "lavfi",        "-i",        "sine=frequency=440:duration=" + length,
                 "-c:v",      "libx264",      "-preset",   "ultrafast",
                 "-pix_fmt",  "yuv420p",      "-c:a",      "aac",
                 "-shortest", file.string()}};
    (void)process::run_child(std::move(run));
}

// Polls until item `id` is gone or no longer queued or processing.
inline void wait_until_settled(const LibraryState& library, const std::string& id) {
    while (true) {
        auto items = library.snapshot_items();
        auto found =
            std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
        if (found == items.end() || (found->status != library::ItemStatus::Queued &&
                                     found->status != library::ItemStatus::Processing))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace qv::bench
