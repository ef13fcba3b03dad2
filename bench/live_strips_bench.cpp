// A live strip build that adds 70 s to a 60-min recording against the same build at 100 s (both with
// complete strips up to where the 70 s begin), and against the bare strip run with the same arguments
// on the same snapshot, in the same run: only material past the last complete strip may be decoded,
// whatever the recording's length. Best of three of each.
//
//     bench_live_strips
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include "library/folders.h"
#include "library/library_state.h"
#include "live_clip/runner.h"
#include "sprites/live_strips.h"
#include "sprites/sprites_state.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"
#include "timing.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Both lengths must be multiples of 50, so that the seeded strips end exactly where the new
// material begins: 3600 s make 72 strips, 100 s make 2.
constexpr int kLongSeconds = 3600;
constexpr int kShortSeconds = 100;
// Even, because segments are 2 s long: 35 more of them. It spans one whole 50 s strip and 20 s of
// the next.
constexpr int kAdded = 70;

// Gives the same names as the seg%05d.ts pattern handed to ffmpeg: 7 becomes seg00007.ts, 1834
// becomes seg01834.ts. The min keeps the unsigned subtraction from wrapping when a number has more
// than five digits.
std::string segment_name(int number) {
    std::string digits = std::to_string(number);
    return "seg" + std::string(5 - std::min<std::size_t>(digits.size(), 5), '0') + digits + ".ts";
}

// The first seconds ÷ 2 segments, without the end tag: a recording that still runs.
void write_playlist(const fs::path& live, int seconds) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
    // 170 s list seg00000.ts to seg00084.ts, 85 in all. These files must already be in the live
    // folder when a build runs.
    for (int i = 0; i < seconds / 2; ++i) text += "#EXTINF:2.000000,\n" + segment_name(i) + "\n";
    testing::write_test_file(live / "playlist.m3u8", text);
}

// Strips covering the first `seconds` (a multiple of 50), as an earlier build left them.
void seed_strips(const fs::path& sprites_dir, int seconds) {
    // Clears what the round before built, so that each round starts from the same state.
    fs::remove_all(sprites_dir);
    fs::create_directories(sprites_dir);
    sprites::SpriteIndex index;
    index.interval = sprites::kLiveInterval;
    // One picture per 5 s and, further down, one file per 50 s, so ten pictures a strip: 3600 s
    // give a count of 720 in 72 files.
    index.count = static_cast<std::uint64_t>(seconds / 5);
    index.cols = sprites::kLiveCols;
    index.rows = sprites::kLiveRows;
    index.mode = sprites::SpriteMode::Keyframe;
    index.live = true;
    index.duration = seconds;
    for (int i = 0; i < seconds / 50; ++i) {
        index.files.push_back(sprites::live_strip_name(static_cast<std::uint64_t>(i), 1));
        // The files are empty: the seeding supplies just the names and their presence, no picture
        // data.
        testing::write_test_file(sprites_dir / index.files.back(), "");
    }
    // Without its index a build would have different work to do, and its time would mean nothing
    // here.
    if (!sprites::write_sprite_index(sprites_dir, index)) std::abort();
}

// The name serves as id, title and content folder at once, which lets timed_build find the sprites
// folder from the name alone. The list is changed and saved under one lock.
void add_recording(LibraryState& library, const std::string& name) {
    library::LibraryItem item;
    item.id = name;
    item.title = name;
    item.file_name = name + "/live/playlist.m3u8";
    item.type = library::ItemType::Recording;
    item.status = library::ItemStatus::Processing;
    auto locked = library.lock_items();
    locked.list().push_back(item);
    (void)locked.save();
}

}  // namespace

int main() {
    testing::TempDir home;
    // Both variables are set before the states are created, so that the program's data folder is
    // the temporary one.
    testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    testing::ScopedEnv home_env{"HOME", (home / "home").string()};
    const fs::path root = home / "data" / "QuorVantoSoftware";
    const fs::path tools = root / "tools";
    testing::link_system_ffmpeg(tools);
    const fs::path long_live = root / "content" / "Long" / "live";
    const fs::path short_live = root / "content" / "Short" / "live";
    fs::create_directories(long_live);
    fs::create_directories(short_live);

    std::fprintf(stderr, "making %d s of 2-s HLS segments...\n", kLongSeconds + kAdded);
    // A key frame every 30 frames at 15 fps is one every 2 s, so ffmpeg can cut each segment at
    // exactly the length write_playlist lists. Its own playlist goes to made.m3u8, apart from the
    // open one the builds use.
    testing::run_system_ffmpeg({"-hide_banner",
                                "-loglevel",
                                "error",
                                "-y",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=320x180:rate=15",
                                "-t",
                                std::to_string(kLongSeconds + kAdded),
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-pix_fmt",
                                "yuv420p",
                                "-g",
                                "30",
                                "-keyint_min",
                                "30",
                                "-sc_threshold",
                                "0",
                                "-f",
                                "hls",
                                "-hls_time",
                                "2",
                                "-hls_list_size",
                                "0",
                                "-hls_segment_filename",
                                (long_live / "seg%05d.ts").string(),
                                (long_live / "made.m3u8").string()});
    // The short recording gets the first 85 segments of the long one, so both are made of the same
    // material and differ in length.
    for (int i = 0; i < (kShortSeconds + kAdded) / 2; ++i)
        fs::copy_file(long_live / segment_name(i), short_live / segment_name(i));
    write_playlist(long_live, kLongSeconds + kAdded);
    write_playlist(short_live, kShortSeconds + kAdded);

    ManagedStates states;
    auto& library = states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    // The builds are called directly; of this state just the limits are used.
    auto& queue = states.emplace<SpritesState>();
    add_recording(library, "Long");
    add_recording(library, "Short");

    // The seeding is not timed: only the build from its index on.
    const auto timed_build = [&](const std::string& name, int covered) {
        double best = 1e300;
        for (int round = 0; round < 3; ++round) {
            // A finished build would leave the next round without the 70 s to add, hence the
            // seeding inside the loop.
            seed_strips(root / "content" / name / "sprites", covered);
            const auto start = bench::Clock::now();
            if (!sprites::build_sprite_sheets(states, name, queue.limits)) {
                std::fprintf(stderr, "the %s build failed\n", name.c_str());
                std::exit(1);
            }
            best = std::min(best, bench::ms_since(start));
        }
        return best;
    };
    const double long_build = timed_build("Long", kLongSeconds);
    const double short_build = timed_build("Short", kShortSeconds);

    // Two checks, as the call can fail or succeed without giving a snapshot; the bare run needs
    // its path.
    auto snapshot = live_clip::snapshot_live_playlist(long_live / "playlist.m3u8");
    if (!snapshot || !*snapshot) return 1;
    const fs::path out = home / "bare";
    const double bare = bench::best_of(3, [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        // Starts at 3600 s, where the long recording's seeded strips end, so both runs cover the
        // same 70 s.
        auto command = sprites::strip_run_command(tools / "ffmpeg", tools, **snapshot, kLongSeconds, out);
        // Takes the run's output and drops it; just the time and the exit status matter.
        command.stdout_sink = process::OutputSink::bytes([](std::string_view) {});
        auto ended = process::run_child(std::move(command));
        if (!ended || !ended->success()) {
            std::fprintf(stderr, "the bare strip run failed\n");
            std::exit(1);
        }
    });
    // The snapshot serves all three bare runs, so it can go only after the last.
    fs::remove(**snapshot);

    const std::string lines = "live_strips_long_vs_short: ratio " +
                              bench::fixed(long_build / short_build, 2) +
                              " (aim ≤ 1.5)\nlive_strips_build_vs_bare: ratio " +
                              bench::fixed(long_build / bare, 2) + " (aim ≤ 1.25)\n";
    // The raw times go to stderr, which leaves the two ratio lines alone on stdout. A long build
    // of 500 ms against a short one of 400 ms gives 1.25, within the aim of 1.5.
    std::fprintf(stderr, "long %.0f ms, short %.0f ms, bare %.0f ms\n", long_build, short_build, bare);
    std::fputs(lines.c_str(), stdout);
    return 0;
}
