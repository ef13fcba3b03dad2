// A 30 s live clip out of a two-hour growing playlist (1,800 segments of 4 s) with a two-hour chat
// (150,000 lines), from extract_live_clip to the complete item, against a bare stream copy of the same
// window from the same snapshot (aim ≤ 1.5× + 0.5 s); the clip whose key frames are 8 s apart takes
// the exact pass and is printed on its own; and the same clip out of a ten-minute playlist (aim ≤ 1.2).
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "activity/activity_state.h"
#include "base/decimal.h"
#include "base/json.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "live_clip/mod.h"
#include "process/spawn.h"
#include "records/store_file.h"
#include "support/media_clips.h"
#include "support/media_home.h"
#include "support/temp_dir.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

bool run_ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
    auto ended =
        process::run_child(process::SpawnOptions{.program = qv::testing::kSystemFfmpeg, .args = args});
    return ended && ended->success();
}

// A `seconds` piece of 640x360 at 25 fps with a key frame every `key_seconds`.
bool make_piece(const fs::path& file, int seconds, int key_seconds) {
    const std::string length = std::to_string(seconds);
    return run_ffmpeg({"-f",
                       "lavfi",
                       "-i",
                       "testsrc=size=640x360:rate=25:duration=" + length,
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=duration=" + length,
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-pix_fmt",
                       "yuv420p",
                       "-g",
                       std::to_string(25 * key_seconds),
                       "-keyint_min",
                       std::to_string(25 * key_seconds),
                       "-sc_threshold",
                       "0",
                       "-c:a",
                       "aac",
                       "-f",
                       "mpegts",
                       file.string()});
}

// The piece looped into a recording's live folder, still open, with a chat of `lines` records over it.
bool make_recording(const fs::path& folder, const fs::path& piece, int loops, double seconds, int lines) {
    const fs::path live = folder / "live";
    fs::create_directories(live);
    if (!run_ffmpeg({"-stream_loop", std::to_string(loops - 1), "-i", piece.string(), "-c", "copy", "-f",
                     "hls", "-hls_time", "4", "-hls_list_size", "0", "-hls_flags", "omit_endlist",
                     "-hls_segment_filename", (live / "seg%05d.ts").string(),
                     (live / "playlist.m3u8").string()}))
        return false;
    std::string chat;
    for (int k = 0; k < lines; ++k)
        chat += dump_compact(Json{{"author", "viewer" + std::to_string(k % 97)},
                                  {"message", "mensagem de chat número " + std::to_string(k)},
                                  {"t", seconds * k / lines}}) +
                "\n";
    qv::testing::write_test_file(folder / "chat.jsonl", chat);
    return true;
}

library::LibraryItem recording_item(const std::string& name) {
    library::LibraryItem item;
    item.id = name;
    item.title = name;
    item.file_name = name + "/live/playlist.m3u8";
    item.type = library::ItemType::Recording;
    item.status = library::ItemStatus::Processing;
    return item;
}

// From the command to the complete item, in milliseconds; a negative figure when the clip failed.
double time_clip(ManagedStates& states, const std::string& source, double start, double end) {
    const auto started = bench::Clock::now();
    auto id = live_clip::extract_live_clip(states, {.recording_id = source,
                                                    .title = "Bench " + source,
                                                    .start_seconds = start,
                                                    .end_seconds = end,
                                                    .target_duration = std::nullopt});
    if (!id) return -1;
    for (;;) {
        auto item = library::find_library_item(states.get<LibraryState>(), *id);
        if (!item || item->status == library::ItemStatus::Error) return -1;
        if (item->status == library::ItemStatus::Complete) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double ms = bench::ms_since(started);
    while (live_clip::running_live_clip_jobs() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ms;
}

// The bare copy from a snapshot of the same playlist.
double time_bare_copy(const fs::path& folder, double start, double end) {
    const fs::path snapshot = folder / "live" / "bare-snapshot.m3u8";
    auto text = records::read_whole_file(folder / "live" / "playlist.m3u8");
    qv::testing::write_test_file(snapshot, live_clip::closed_playlist_text(text.text));
    const fs::path out = folder / "bare.mp4";
    const double ms = bench::best_of(5, [&] {
        (void)run_ffmpeg({"-ss", std::to_string(static_cast<int>(start)), "-to",
                          std::to_string(static_cast<int>(end)), "-i", snapshot.string(), "-c", "copy",
                          out.string()});
    });
    fs::remove(snapshot);
    return ms;
}

double best_clip(ManagedStates& states, const std::string& source, double start, double end) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const double ms = time_clip(states, source, start, end);
        if (ms < 0) return -1;
        best = std::min(best, ms);
    }
    return best;
}

}  // namespace

int main() {
    const qv::testing::MediaDataHome media;
    const qv::testing::TempDir& home = media.home;
    const fs::path& content = media.content;
    ManagedStates states;
    LibraryState& library = states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    states.emplace<ActivityState>();

    const fs::path dense = home / "dense.ts";
    const fs::path sparse = home / "sparse.ts";
    if (!make_piece(dense, 4, 1) || !make_piece(sparse, 8, 8) ||
        !make_recording(content / "Long", dense, 1800, 7200, 150000) ||
        !make_recording(content / "Sparse", sparse, 900, 7200, 150000) ||
        !make_recording(content / "Short", dense, 150, 600, 12500)) {
        std::fprintf(stderr, "live clip: could not make the recordings\n");
        return 1;
    }
    for (const char* name : {"Long", "Sparse", "Short"})
        if (!library::add_library_item(library, recording_item(name))) return 1;

    const double bare = time_bare_copy(content / "Long", 3600, 3630);
    const double copy = best_clip(states, "Long", 3600, 3630);
    // Near the start, where the looped sound has not yet drifted from the listed segment lengths: the
    // copy begins at the key frame of 8 s and is 5 s too long.
    const double exact = best_clip(states, "Sparse", 13, 43);
    const double shorter = best_clip(states, "Short", 300, 330);
    if (copy < 0 || exact < 0 || shorter < 0) {
        std::fprintf(stderr, "live clip: a clip failed\n");
        return 1;
    }
    auto figure = [](double value) { return fixed_decimals(value, 2); };
    std::printf("live_clip_copy_2h_ms: %s (bare copy %s)\n", figure(copy).c_str(), figure(bare).c_str());
    std::printf("live_clip_copy_2h: ratio %s (aim ≤ 1.5)\n", figure((copy - 500) / bare).c_str());
    std::printf("live_clip_exact_pass_2h_ms: %s\n", figure(exact).c_str());
    std::printf("live_clip_exact_pass_2h: ratio %s (against the bare copy)\n", figure(exact / bare).c_str());
    std::printf("live_clip_2h_vs_10min: ratio %s (aim ≤ 1.2)\n", figure(copy / shorter).c_str());
    return 0;
}
