// A caption burn of a 60 s 1080×1920 source with 150 highlighted two-word chunks and DejaVu Sans
// embedded, run as a dispatcher job, against Debian's ffmpeg running the same script with the same
// arguments, measured in the same run (aim ≤ 1.2); and the script of a three-hour job (30,000 words).
#include <cstdio>
#include <filesystem>
#include <string>

#include "activity/activity_state.h"
#include "caption_burn/ass_writer.h"
#include "caption_burn/runner.h"
#include "caption_burn/start_caption.h"
#include "library/dispatcher.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "media_jobs.h"
#include "process/spawn.h"
#include "runtime/task.h"
#include "support/base64_text.h"
#include "support/media_clips.h"
#include "support/media_home.h"
#include "support/temp_dir.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

// Times the same caption burn twice, first as a plain ffmpeg child process and then through the
// dispatcher, and prints the ratio. Both sides share one source clip, one font and one CaptionJob
// from job_of, so what differs is the work around ffmpeg. The job side needs its states and its
// runner in place before the dispatcher starts. The script writer is then timed alone on a far
// longer job.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// `chunks` chunks of two words, each word 0.15 s with a 0.05 s pause, a chunk every `every` seconds.
caption_burn::CaptionJob job_of(std::size_t chunks, double every) {
    caption_burn::CaptionJob job;
    // Relative to the content folder; it must name the clip that main makes there.
    job.source_rel = "Fonte/Fonte.mp4";
    job.words_per_chunk = 2;
    job.highlight = true;
    job.font_name = "DejaVu Sans";
    job.style.font_family = "DejaVu Sans";
    job.style.font_size = 80;
    job.style.base_color = "#ffffff";
    job.style.highlight_color = "#ffd400";
    job.style.highlight_box_color = "#202080";
    caption_burn::CaptionSegment segment;
    for (std::size_t k = 0; k < chunks; ++k) {
        // A chunk's second word ends at t + 0.35, so `every` must be at least that for chunks not
        // to overlap; at 0.4 a pause of 0.05 s is left.
        const double t = k * every;
        segment.words.push_back({t, t + 0.15, "Palavra"});
        segment.words.push_back({t + 0.2, t + 0.35, "seguinte"});
    }
    segment.start = 0;
    segment.end = chunks * every;
    segment.text = "texto";
    // All the words go into one segment, however many there are, so the split into chunks rests on
    // words_per_chunk alone.
    job.segments.push_back(std::move(segment));
    return job;
}

}  // namespace

int main() {
    const qv::testing::MediaDataHome media;
    const fs::path& content = media.content;
    ManagedStates states;
    LibraryState& library = states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    states.emplace<ActivityState>();
    const fs::path source = content / "Fonte" / "Fonte.mp4";
    bench::make_source_clip(source, "color=c=0x202020:s=1080x1920:r=30", 60);
    const std::string font = qv::testing::read_test_file(kDejaVu);
    // 150 chunks of 0.4 s fill exactly the 60 s of the clip.
    const caption_burn::CaptionJob job = job_of(150, 0.4);

    const fs::path bare_dir = media.home / "bare";
    fs::create_directories(bare_dir);
    qv::testing::write_test_file(bare_dir / "subs.ass",
                                 caption_burn::write_caption_ass(job, 1080, 1920, font));
    const auto bare_args =
        caption_burn::caption_burn_args(job, {.source = source, .output = bare_dir / "bare.mp4"});
    const double bare = bench::best_of(1, [&] {
        process::SpawnOptions run{.program = qv::testing::kSystemFfmpeg, .args = bare_args};
        // caption_burn_args is told the source and the output but not where the script is, so
        // ffmpeg has to run in the folder that holds "subs.ass".
        run.working_dir = bare_dir;
        (void)process::run_child(std::move(run));
    });

    library::edit_job_runners().caption = caption_burn::run_caption_job;
    runtime::LongTask dispatcher([&](std::stop_token stop) { library::run_dispatcher(states, stop); });
    // The time runs from the request, with the font handed over as Base64 text, until the job has
    // settled.
    const double run = bench::best_of(1, [&] {
        caption_burn::StartCaptionArgs args;
        args.title = "Bench";
        args.job = job;
        args.font_b64 = qv::testing::to_base64(font);
        args.font_ext = "ttf";
        auto id = caption_burn::start_caption(states, args);
        if (!id) return;
        bench::wait_until_settled(library, *id);
    });
    // The stop is requested before the wake, so a dispatcher that was waiting finds it when it
    // wakes. The join comes last, while the states it refers to still exist.
    dispatcher.request_stop();
    library.wake.notify();
    dispatcher.join();
    std::printf("caption_burn_job: ratio %s (aim ≤ 1.2)\n", bench::fixed(run / bare, 2).c_str());

    // 15,000 chunks × 0.72 s = 10,800 s, three hours, with two words in each.
    const caption_burn::CaptionJob long_job = job_of(15000, 0.72);
    std::size_t size = 0;
    const double writing =
        bench::best_of(3, [&] { size = caption_burn::write_caption_ass(long_job, 1080, 1920, font).size(); });
    std::printf("caption_ass_30000_words: %s ms (%zu bytes)\n", bench::fixed(writing, 1).c_str(), size);
    return 0;
}
