// A live recording's CPU cost against the same yt-dlp | ffmpeg pipe run by hand and against a plain
// ffmpeg copy, all three recording one loopback stream at the same time: a pre-encoded 1080p60
// 8 Mb/s file served live (ffmpeg -re -stream_loop -1 -c copy -f hls). Prints the CPU seconds of each
// process group, their ratios, the recorded stream time per wall second after the first minute and
// the gaps in the core's segment numbers.
//
//     bench_recording [seconds]      (default 600; QV_BENCH_SECONDS works too)
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "activity/activity_state.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "process/spawn.h"
#include "recording/live_source.h"
#include "recording/mod.h"
#include "recording/runner.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

using namespace qv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// utime + stime of every live process of a group, in clock ticks, by pid (a pid's count only grows).
void sample_group(pid_t group, std::map<pid_t, unsigned long long>& ticks) {
    // If /proc cannot be opened the map stays as it was, and this round simply adds nothing.
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (dirent* entry = readdir(proc)) {
        // atoi gives 0 for entries such as "self" or "meminfo", which drops everything that is not
        // a process. For a process that has just ended getpgid gives -1, which matches no group.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0 || getpgid(pid) != group) continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The command name stands in parentheses and may itself contain spaces or a closing
        // parenthesis, so fields can be counted reliably only after the last one. A process that
        // vanished before the read leaves an empty text and is skipped here.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        // Skipping the parenthesis and the space after it makes the state letter the first field
        // read. That is field 3 of the stat line, so the loop counts from 3 and finds utime at 14
        // and stime at 15.
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        // Entries are never removed, so a process that ends keeps its last sampled count in the
        // group's total.
        ticks[pid] = std::max(ticks[pid], utime + stime);
    }
    closedir(proc);
}

// The kernel counts in clock ticks; at 100 ticks per second, a sum of 1234 becomes 12.34 s.
double seconds_of(const std::map<pid_t, unsigned long long>& ticks) {
    unsigned long long total = 0;
    for (const auto& [pid, t] : ticks) total += t;
    return static_cast<double>(total) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Sum of the EXTINF durations, and the segment numbers in order.
double playlist_seconds(const fs::path& playlist, std::vector<long>* numbers = nullptr) {
    // A playlist that does not exist yet reads as no lines and gives 0.
    std::ifstream in(playlist);
    double total = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#EXTINF:", 0) == 0) {
            // The tag is 8 characters long, and reading a number stops at the comma:
            // "#EXTINF:4.000000," adds 4. The classic locale keeps the point as decimal sign
            // whatever the global locale is.
            std::istringstream value(line.substr(8));
            value.imbue(std::locale::classic());
            double seconds = 0;
            value >> seconds;
            total += seconds;
        } else if (numbers && line.rfind("seg", 0) == 0) {
            // The number follows the three letters and atol stops at the extension, so
            // "seg00012.ts" gives 12.
            numbers->push_back(std::atol(line.c_str() + 3));
        }
    }
    return total;
}

// The folder is created first because ffmpeg writes its segments straight into it. The arguments
// come from the recording module itself, so the pipe run by hand follows any change made there.
process::SpawnOptions hls_copy(const fs::path& ffmpeg, const fs::path& folder) {
    fs::create_directories(folder);
    return {.program = ffmpeg, .args = recording::ffmpeg_capture_args(folder)};
}

}  // namespace

int main(int argc, char** argv) {
    const char* env_seconds = std::getenv("QV_BENCH_SECONDS");
    // The command-line argument wins over the environment variable, and 600 applies when neither
    // is given. Runs shorter than a minute leave out the recorded-time ratio.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : env_seconds ? std::atoi(env_seconds) : 600;
    testing::TempDir home;
    // Points the data folder into the temporary directory, and must come before the core is used.
    // The tools folder and the core's playlist path below are built on the same location.
    testing::ScopedEnv data_home("XDG_DATA_HOME", (home / "data").string());
    const fs::path tools = home / "data" / "QuorVantoSoftware" / "tools";
    testing::link_system_ffmpeg(tools);
    testing::install_ytdlp_wrapper(tools);

    std::printf("encoding the 1080p60 source...\n");
    // A redirected stdout is buffered, so without the flush this line would show up only after the
    // long encode.
    std::fflush(stdout);
    testing::ClipSpec spec{.seconds = 20, .width = 1920, .height = 1080};
    // A key frame every 120 frames at 60 frames per second is one every 2 s. This matches the live
    // source's 2 s segments, since a stream copy can cut only at key frames.
    spec.video_codec = {"-c:v",     "libx264", "-preset", "veryfast", "-b:v", "8M",  "-maxrate", "8M",
                        "-bufsize", "16M",     "-r",      "60",       "-g",   "120", "-pix_fmt", "yuv420p"};
    const fs::path source = testing::make_test_clip(home / "source.mp4", spec);
    testing::LiveSource live(home / "stream", {.segment_seconds = 2, .copy_source = source});
    // The recorders start only once the stream has segments to offer, so none of them begins on an
    // empty playlist.
    if (!live.wait_for_segments(3)) {
        std::fprintf(stderr, "the live source did not start\n");
        return 1;
    }

    ManagedStates states;
    states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    states.emplace<ActivityState>();
    auto id = recording::begin_recording(states, {.url = live.url(), .title = "Bench"});
    if (!id) {
        std::fprintf(stderr, "%s\n", id.error_text().c_str());
        return 1;
    }

    // The same pipe by hand: the wrapper into ffmpeg, nothing else around it.
    process::Pipe pipe;
    process::make_pipe(pipe);
    process::SpawnOptions ytdlp{
        .program = tools / "yt-dlp",
        .args = {"-o", "-", "--no-playlist", "--hls-use-mpegts", "--no-part", "--quiet", "--no-progress",
                 "--ffmpeg-location", (tools / "ffmpeg").string(), "--", live.url()}};
    // Both pipe ends are moved into the children's options. A write end left open in this process
    // would keep ffmpeg from seeing the end of its input after yt-dlp exits.
    ytdlp.stdout_sink = process::OutputSink::to_fd(std::move(pipe.write));
    auto by_hand_ffmpeg = hls_copy(tools / "ffmpeg", home / "by_hand");
    by_hand_ffmpeg.stdin_source = process::InputSource::from_fd(std::move(pipe.read));
    auto hand_ytdlp = process::start_child(std::move(ytdlp));
    auto hand_ffmpeg = process::start_child(std::move(by_hand_ffmpeg));
    fs::create_directories(home / "plain");
    // Here ffmpeg fetches the stream itself, with no yt-dlp and no pipe. A list size of 0 keeps
    // every segment in the playlist.
    process::SpawnOptions plain_run{
        .program = tools / "ffmpeg",
        .args = {"-hide_banner", "-loglevel", "error", "-i", live.url(), "-c", "copy", "-f", "hls",
                 "-hls_time", "4", "-hls_list_size", "0", "-hls_segment_filename",
                 (home / "plain" / "seg%05d.ts").string(), (home / "plain" / "playlist.m3u8").string()}};
    auto plain = process::start_child(std::move(plain_run));
    if (!hand_ytdlp || !hand_ffmpeg || !plain) {
        std::fprintf(stderr, "the comparison pipes did not start\n");
        return 1;
    }

    // One map per contender, each filled across all rounds and summed only at the end.
    std::map<pid_t, unsigned long long> core_ticks, hand_ticks, plain_ticks;
    const fs::path core_playlist =
        home / "data" / "QuorVantoSoftware" / "content" / "Bench" / "live" / "playlist.m3u8";
    // Only the wall time starts here. The tick counts run from each process's own start, so CPU
    // time spent before this point is included.
    const auto started = Clock::now();
    double recorded_at_minute = -1;
    for (int second = 0; second < seconds; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        {
            // The process ids are looked up afresh each second, under the mutex that guards the
            // handles. If the recording has no entry, this round adds nothing for it. Each id is
            // passed on as a group id, so the children of a group's leader are counted too.
            auto& library = states.get<LibraryState>();
            std::lock_guard lock(library.job_handles_mutex);
            if (auto found = library.job_handles.find(*id); found != library.job_handles.end())
                for (pid_t pid : found->second.pids) sample_group(pid, core_ticks);
        }
        // The two halves of the hand-run pipe go into one map; their process ids differ, so their
        // times add up.
        sample_group(hand_ytdlp->pid(), hand_ticks);
        sample_group(hand_ffmpeg->pid(), hand_ticks);
        sample_group(plain->pid(), plain_ticks);
        // True once, in the round where second is 59 and sixty sleeps have passed.
        if (second + 1 == 60) recorded_at_minute = playlist_seconds(core_playlist);
    }
    // Measured rather than taken from the requested seconds, because sleeps overrun and the
    // sampling itself takes time.
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    // Read right after the wall time and before the stop, so that both figures cover the same
    // span.
    const double recorded_at_end = playlist_seconds(core_playlist);
    (void)recording::stop_recording_by_id(states, *id);
    hand_ytdlp->kill();
    hand_ffmpeg->kill();
    plain->kill();

    // The playlist is read again after the stop, this time for the segment numbers; the returned
    // sum is not used.
    std::vector<long> numbers;
    playlist_seconds(core_playlist, &numbers);
    // Counts the breaks, not the missing segments: 3, 4, 7 is one gap. Starting at 1 means an
    // empty list or a single segment yields 0.
    long gaps = 0;
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] != numbers[i - 1] + 1) ++gaps;

    const double core = seconds_of(core_ticks), hand = seconds_of(hand_ticks),
                 direct = seconds_of(plain_ticks);
    std::printf("cpu_seconds_core: %.2f\ncpu_seconds_hand_run_pipe: %.2f\ncpu_seconds_plain_ffmpeg: %.2f\n",
                core, hand, direct);
    std::printf("recording_cpu_core_vs_hand_run_pipe: ratio %.2f (aim ≤ 1.2)\n",
                hand > 0 ? core / hand : 0.0);
    std::printf("recording_cpu_core_vs_plain_ffmpeg: ratio %.2f (aim ≤ 2.0, printed only)\n",
                direct > 0 ? core / direct : 0.0);
    // Leaving out the first minute keeps the start-up out of the rate. In a 600 s run, 540 s of
    // stream gained over the remaining 540 s gives 1.000.
    if (recorded_at_minute >= 0 && wall > 60)
        std::printf("recorded_per_wall_after_minute_1: ratio %.3f (aim ≤ 1.01, ≥ 0.99)\n",
                    (recorded_at_end - recorded_at_minute) / (wall - 60));
    std::printf("segment_number_gaps: ratio %ld (aim ≤ 0)\n", gaps);
    // The watcher and the finalisation end within a pass.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return 0;
}
