// The static sprite build of a 600-s 720p clip with a key frame every 2 s against the bare sheet run
// (the same ffmpeg arguments, run alone) in the same run: what the probe, the listing, the index and
// the folder swap add. Best of three of each.
//
//     bench_sprites
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/decimal.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "sprites/sprites_state.h"
#include "sprites/static_build.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

using namespace qv;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    // The data home points into a temporary folder before the states exist. The root below repeats
    // that path, so the linked ffmpeg, the clip and the library all sit under it.
    testing::TempDir home;
    testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    testing::ScopedEnv home_env{"HOME", (home / "home").string()};
    const fs::path root = home / "data" / "QuorVantoSoftware";
    const fs::path tools = root / "tools";
    testing::link_system_ffmpeg(tools);
    const fs::path folder = root / "content" / "Clip";
    fs::create_directories(folder);
    std::fprintf(stderr, "making a 600 s 720p clip...\n");
    // A key frame is forced at least every 50 frames, and a scene-cut threshold of 0 stops x264
    // from adding more at cuts. At 25 frames a second that is one every 2 s, 300 over the clip.
    testing::make_test_clip(folder / "Clip.mp4",
                            {.seconds = 600,
                             .width = 1280,
                             .height = 720,
                             .audio = false,
                             .video_codec = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                             "-g", "50", "-sc_threshold", "0"}});

    ManagedStates states;
    auto& library = states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    auto& queue = states.emplace<SpritesState>();
    {
        // The item's file name is relative to the content folder and has to match the clip made
        // above. The block ends the library lock before the first build starts.
        library::LibraryItem item;
        item.id = "clip";
        item.title = "Clip";
        item.file_name = "Clip/Clip.mp4";
        item.status = library::ItemStatus::Complete;
        item.duration_seconds = 600;
        auto locked = library.lock_items();
        locked.list().push_back(item);
        (void)locked.save();
    }

    // Both start far above a real time, so the first round replaces them.
    double build = 1e9, bare = 1e9;
    for (int round = 0; round < 3; ++round) {
        // Each round starts without the previous round's sheets, and removing them is not timed.
        fs::remove_all(folder / "sprites");
        auto start = Clock::now();
        if (!sprites::build_sprite_sheets(states, "clip", queue.limits)) {
            std::fprintf(stderr, "the build failed\n");
            return 1;
        }
        build = std::min(build, seconds_since(start));

        const fs::path out = home / "bare";
        fs::remove_all(out);
        fs::create_directories(out);
        // The output folder is emptied and created first, since only the child process belongs in
        // the bare figure.
        auto command = sprites::sheet_run_command(tools / "ffmpeg", tools, folder / "Clip.mp4",
                                                  {sprites::SpriteMode::Keyframe, 2.0}, out);
        std::string printed;
        command.stdout_sink =
            process::OutputSink::bytes([&](std::string_view bytes) { printed.append(bytes); });
        // The clock restarts here, after the command and its sink are ready.
        start = Clock::now();
        auto ended = process::run_child(std::move(command));
        if (!ended || !ended->success()) {
            std::fprintf(stderr, "the bare sheet run failed\n");
            return 1;
        }
        bare = std::min(bare, seconds_since(start));
    }
    // The two best times may come from different rounds: 12.5 s against 10 s gives 1.25.
    const std::string line =
        "sprites_static_build: ratio " + fixed_decimals(build / bare, 2) + " (aim ≤ 1.25)\n";
    std::fputs(line.c_str(), stdout);
    return 0;
}
