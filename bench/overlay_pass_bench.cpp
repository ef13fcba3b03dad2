// The overlay pass over a 30 s 1080×1920 first-pass video with 300 caption frames and one blurred chat
// box of 600 frames (cpu encoder), against Debian's ffmpeg running the identical argument vector and
// lists in the same run (aim ≤ 1.2). Also printed: the delay from an attach ("captions.json" renamed
// into place) to the second pass's start (aim: one 250 ms poll plus 50 ms).
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "activity/activity_state.h"
#include "base/decimal.h"
#include "editor/file_bytes.h"
#include "editor/overlay_pass.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "media/probe.h"
#include "process/spawn.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

// The clip, the chat box and the pass share this length. The frame counts in loaded_job are chosen
// to fill it: 300 × 0.1 s and 600 × 0.05 s are both 30 s.
constexpr double kSeconds = 30;

// Puts the fixed options in front of the caller's arguments and reports true only if the child
// started and ended successfully. A folder becomes the child's working directory, which relative
// file names in the arguments depend on.
bool ffmpeg(std::vector<std::string> args, const std::optional<fs::path>& folder = std::nullopt) {
    args.insert(args.begin(), {"-y", "-hide_banner", "-loglevel", "error"});
    process::SpawnOptions run{.program = qv::testing::kSystemFfmpeg, .args = std::move(args)};
    run.working_dir = folder;
    auto ended = process::run_child(std::move(run));
    return ended && ended->success();
}

// The colour sources used here have no duration and would run for ever; taking a single video
// frame is what ends the command.
void picture(const std::string& description, const fs::path& file) {
    (void)ffmpeg({"-f", "lavfi", "-i", description, "-frames:v", "1", file.string()});
}

// Picture and tone get the same duration string, so neither stream outlasts the other by design,
// and -shortest trims what remains.
void video(const std::string& size, double seconds, const fs::path& file) {
    const std::string d = fixed_decimals(seconds, 3);
    (void)ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=30:d=" + d, "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=" + d, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                  "yuv420p", "-c:a", "aac", "-shortest", file.string()});
}

// 300 captions of 0.1 s and a box of 600 frames of 0.05 s, pictures copied from a few drawn ones.
editor::EditorJob loaded_job(const fs::path& folder) {
    // gt(Y,1500) is 1 below row 1500 and 0 elsewhere, so alpha is 255 for rows 1501 to 1919 and 0
    // above them: an opaque white bar at the bottom of a transparent frame.
    picture("color=c=black:s=1080x1920,format=rgba,geq=r=255:g=255:b=255:a='255*gt(Y,1500)'",
            folder / "bar.png");
    // Fully transparent and as large as the video. No entry of the job names this picture; it is
    // only placed in the folder.
    picture("color=c=black:s=1080x1920,format=rgba,geq=r=0:g=0:b=0:a=0", folder / "cap_blank.png");
    // The chat pictures have the box's pixel size: 0.88 × 1080 is 950.4 and 0.58 × 1920 is 1113.6,
    // rounded to 950x1114. Changing the box's width or height below means changing these sizes
    // too.
    picture("color=c=red@0.5:s=950x1114,format=rgba", folder / "chatblank0.png");
    picture("color=c=white:s=950x1114,format=rgba", folder / "chatmask0.png");
    picture("color=c=black:s=950x1114,format=rgba,geq=r='X*255/W':g=128:b='Y*255/H':a=200",
            folder / "row.png");
    editor::EditorJob job;
    for (int i = 0; i < 300; ++i) {
        // Counting from 1000 keeps every number at four digits, cap_1000 to cap_1299, so the names
        // also sort in time order.
        const std::string name = "cap_" + std::to_string(1000 + i) + ".png";
        // Each caption gets its own file, although the pixels are equal, so that the lists name
        // 300 different pictures.
        fs::copy_file(folder / "bar.png", folder / name, fs::copy_options::overwrite_existing);
        // Each caption shows for 0.08 s of its 0.1 s slot: number 1 runs from 0.1 to 0.18 and
        // number 2 starts at 0.2. The 0.02 s gaps leave moments without a caption between
        // neighbours.
        job.caption_frames.push_back({name, i * 0.1, i * 0.1 + 0.08});
    }
    editor::ChatBoxRender box;
    // Position and size are fractions of the video: 0.06 + 0.88 and 0.34 + 0.58 both stay below 1,
    // so the box lies inside the picture.
    box.x = 0.06;
    box.y = 0.34;
    box.width = 0.88;
    box.height = 0.58;
    box.end_seconds = kSeconds;
    box.blur = 0.5;
    box.blank_file = "chatblank0.png";
    box.mask_file = "chatmask0.png";
    for (int i = 0; i < 600; ++i) {
        const std::string name = "chat0_" + std::to_string(1000 + i) + ".png";
        fs::copy_file(folder / "row.png", folder / name, fs::copy_options::overwrite_existing);
        // Unlike the captions, these frames touch: each ends where the next begins, and the last,
        // number 599, ends at 30 s together with the box.
        box.frames.push_back({name, i * 0.05, (i + 1) * 0.05});
    }
    job.chat_boxes = {box};
    return job;
}

}  // namespace

int main() {
    qv::testing::TempDir home;
    const fs::path folder = home / "job";
    fs::create_directories(folder);
    video("1080x1920", kSeconds, home / "first.mp4");
    // Drawing and copying the pictures happens here, outside both timed sections.
    const editor::EditorJob job = loaded_job(folder);
    ManagedStates states;
    states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    states.emplace<ActivityState>();
    const media::FfmpegTool tool{qv::testing::kSystemFfmpeg, folder};

    // Bare ffmpeg with the pass's own lists and arguments.
    const editor::OverlayLists lists = editor::usable_overlay_lists(job.caption_frames, job.chat_boxes);
    // Size, duration, encoder and lists are the same as those handed to run_overlay_pass below.
    // They have to change together, or the two timings no longer compare equal work.
    const editor::OverlayCommand command = editor::build_overlay_command(
        lists, home / "first.mp4", 1080, 1920, kSeconds, tools::EncoderKind::Cpu);
    // The lists go into the job folder because the bare run uses it as its working directory.
    for (const auto& [name, text] : command.lists) (void)editor::write_file_bytes(folder / name, text, false);
    std::vector<std::string> bare_args = command.args;
    bare_args.erase(bare_args.begin(), bare_args.begin() + 7);  // the fixed options ffmpeg() adds back
    const double bare = bench::best_of(1, [&] { (void)ffmpeg(bare_args, folder); });
    // Cleared so that the pass starts without a cap_out.mp4 already in its folder.
    fs::remove(folder / "cap_out.mp4");

    // The pass itself, all of it.
    fs::copy_file(home / "first.mp4", folder / "out.mp4", fs::copy_options::overwrite_existing);
    // The timing covers the whole call, including whatever the pass does before and after its
    // ffmpeg run.
    const double pass = bench::best_of(1, [&] {
        (void)editor::run_overlay_pass({.states = states,
                                        .item_id = "bench",
                                        .job_folder = folder,
                                        .output = folder / "out.mp4",
                                        .job = job,
                                        .width = 1080,
                                        .height = 1920,
                                        .total_seconds = kSeconds,
                                        .share = 70,
                                        .encoder = tools::EncoderKind::Cpu,
                                        .ffmpeg = tool});
    });
    std::printf("overlay_pass: ratio %s (aim ≤ 1.2)\n", fixed_decimals(pass / bare, 2).c_str());

    // An attach while the pass waits: the delay until it writes its list and starts ffmpeg.
    const fs::path small = home / "small";
    // Only the delay before the start matters in this part, so a tiny two-second clip keeps the
    // encode short.
    fs::create_directories(small);
    video("180x320", 2, small / "out.mp4");
    picture("color=c=black:s=180x320,format=rgba,geq=r=0:g=0:b=0:a=0", small / "cap_blank.png");
    // The caption picture is in place before captions.json names it, so the pass can use the list
    // as soon as it appears.
    picture("color=c=white:s=180x320,format=rgba", small / "cap_0000.png");
    editor::EditorJob pending;
    // The job has no caption frames of its own; this flag tells the pass that they are still to
    // come.
    pending.caption_pending = true;
    std::stop_source stop;
    // The lambda holds states, small, pending and stop by reference, so the thread has to be
    // joined before main leaves their scope.
    std::jthread runner([&] {
        (void)editor::run_overlay_pass({.states = states,
                                        .item_id = "bench-attach",
                                        .job_folder = small,
                                        .output = small / "out.mp4",
                                        .job = pending,
                                        .width = 180,
                                        .height = 320,
                                        .total_seconds = 2,
                                        .share = 70,
                                        .encoder = tools::EncoderKind::Cpu,
                                        .ffmpeg = {qv::testing::kSystemFfmpeg, small},
                                        .cancel = stop.get_token()});
    });
    // Longer than one 250 ms poll, so the pass should already be waiting when the list arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    (void)editor::write_file_bytes(small / "captions.json.tmp",
                                   R"([{"file":"cap_0000.png","start":0,"end":1}])", false);
    // A rename within one folder is atomic: a poll finds either no captions.json or the complete
    // one, never a half-written file. The clock starts right after it.
    fs::rename(small / "captions.json.tmp", small / "captions.json");
    const auto attached = bench::Clock::now();
    // The appearance of frames.txt stands for the start of the second pass. Checking every 200 µs
    // keeps the measuring error small against the 300 ms aim, and the wait gives up after 5 s.
    while (!fs::exists(small / "frames.txt") && bench::ms_since(attached) < 5000)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double delay = bench::ms_since(attached);
    // Without the list the pass may still be waiting for captions, and the join below would wait
    // with it; the stop request lets it end.
    if (!fs::exists(small / "frames.txt")) stop.request_stop();
    runner.join();
    std::printf("overlay_attach_delay: %s ms (aim ≤ 300)\n", fixed_decimals(delay, 1).c_str());
    return 0;
}
