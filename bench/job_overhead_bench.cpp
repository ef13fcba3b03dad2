// What a download or an import costs over the tool it runs: each job goes through the app's own code
// (start_download with the job dispatcher running, start_upload) from the call to the item complete,
// against a bare run of the same tool with the same arguments, the same working folder and priority,
// measured in the same run with the two sides alternating (job first in even rounds, bare first in odd
// ones), each side's best of five. Both in an empty library and at 10,000 items (each job's item is
// deleted once timed, so the count holds).
//
// The yt-dlp in the tools folder is a stand-in: it takes the arguments the app passes, notes them, and
// makes the output as yt-dlp would from a 4 s 320×240 clip (ffmpeg copying it into "-o"'s MP4, or
// cutting "--download-sections" out of it); the bare side runs it with the noted arguments, "-o" aimed
// elsewhere. A download is never re-encoded, so it has a whole and a cut variant; an import has a copy,
// a cut (re-encoded) and a re-encode (a source whose PCM audio the copy refuses; bare: the re-encode
// pass alone). The aim is job ≤ 1.1 × bare + 0.3 s, printed as the ratio (job − 0.3 s) / bare.
//
// On stderr: each figure's times, and the steps a job adds timed alone (a save of the list, its
// announcement, a probe, a thumbnail), to tell where the difference goes.
//
//     bench_job_overhead
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "activity/activity_state.h"
#include "generated_library.h"
#include "library/dispatcher.h"
#include "library/folders.h"
#include "library/item_commands.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "media/probe.h"
#include "media/thumbnail.h"
#include "process/spawn.h"
#include "runtime/task.h"
#include "settings/performance.h"
#include "shell/events.h"
#include "support/media_clips.h"
#include "support/media_home.h"
#include "support/temp_dir.h"
#include "timing.h"
#include "upload/mod.h"
#include "upload/runner.h"

namespace fs = std::filesystem;
using namespace qv;
using bench::Clock;
using bench::ms_since;

namespace {

constexpr int kRounds = 5;
constexpr double kAllowanceMs = 300;
constexpr const char* kAddress = "https://www.youtube.com/watch?v=jNQXAC9IVRw";

// yt-dlp for the arguments the app passes, its "video" being `source`: notes its arguments (one a line)
// in `noted`, then writes the output through a temporary name, as yt-dlp's merge and section download do.
std::string ytdlp_stand_in(const fs::path& source, const fs::path& noted) {
    return "#!/bin/sh\n"
           "printf '%s\\n' \"$@\" > '" +
           noted.string() +
           "'\n"
           "out=''; ffmpeg=''; section=''; prev=''\n"
           "for a in \"$@\"; do\n"
           "  case \"$prev\" in\n"
           "    -o) out=$a ;;\n"
           "    --ffmpeg-location) ffmpeg=$a ;;\n"
           "    --download-sections) section=$a ;;\n"
           "  esac\n"
           "  prev=$a\n"
           "done\n"
           "out=$(printf '%s' \"$out\" | sed 's/%(ext)s$/mp4/; s/%%/%/g')\n"
           "echo '[youtube] jNQXAC9IVRw: Downloading webpage'\n"
           "echo \"[download] Destination: $out\"\n"
           "if [ -n \"$section\" ]; then\n"
           "  range=${section#\\*}\n"
           "  \"$ffmpeg\" -nostdin -y -hide_banner -loglevel error -ss \"${range%-*}\" -to \"${range#*-}\" "
           "-i '" +
           source.string() +
           "' -c copy \"$out.part.mp4\" || exit 1\n"
           "  mv \"$out.part.mp4\" \"$out\"\n"
           "else\n"
           "  \"$ffmpeg\" -nostdin -y -hide_banner -loglevel error -i '" +
           source.string() +
           "' -map 0 -c copy -movflags +faststart \"$out.temp.mp4\" || exit 1\n"
           "  mv \"$out.temp.mp4\" \"$out\"\n"
           "fi\n"
           "echo '[download] 100.0% of 120.00KiB in 00:00:00 at 1.00MiB/s'\n";
}

void install_tool(const fs::path& file, const std::string& script) {
    fs::remove(file);
    qv::testing::write_test_file(file, script);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::vector<std::string> noted_args(const fs::path& noted) {
    std::ifstream in(noted);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
}

// The tool as the job runs it, output discarded; false when it failed.
bool run_bare(const fs::path& program, std::vector<std::string> args, const fs::path& tools,
              settings::JobKind kind) {
    process::SpawnOptions run{.program = program, .args = std::move(args)};
    run.working_dir = tools;
    settings::apply_job_priority(run, kind);
    auto ended = process::run_child(std::move(run));
    return ended && ended->success();
}

// Waits (finely, copying one item at a time) until the item has left queued and processing.
library::ItemStatus wait_settled(LibraryState& library, const std::string& id) {
    while (true) {
        auto item = library::find_library_item(library, id);
        if (!item) return library::ItemStatus::Error;
        if (item->status != library::ItemStatus::Queued && item->status != library::ItemStatus::Processing)
            return item->status;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool dispatcher_idle(LibraryState& library) {
    std::lock_guard lock(library.running_mutex);
    return !library.running.item_id;
}

struct Variant {
    std::string name;
    std::function<std::optional<std::string>()> start_job;  // the new item's id
    std::function<bool()> bare;
};

struct Figure {
    double job_ms = 1e300;
    double bare_ms = 1e300;
    bool failed = false;
};

Figure measure(ManagedStates& states, const Variant& variant) {
    auto& library = states.get<LibraryState>();
    Figure figure;
    const auto job_side = [&] {
        const auto start = Clock::now();
        auto id = variant.start_job();
        if (!id) {
            figure.failed = true;
            return;
        }
        const auto status = wait_settled(library, *id);
        const double ms = ms_since(start);
        if (status != library::ItemStatus::Complete) figure.failed = true;
        figure.job_ms = std::min(figure.job_ms, ms);
        // Out of the clock: the job's last steps end, its item goes, the list's events are out.
        while (!dispatcher_idle(library)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        (void)library::delete_library_item(states, *id);
        library.announcer()->drain();
    };
    const auto bare_side = [&] {
        const auto start = Clock::now();
        if (!variant.bare()) figure.failed = true;
        figure.bare_ms = std::min(figure.bare_ms, ms_since(start));
    };
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            job_side();
            bare_side();
        } else {
            bare_side();
            job_side();
        }
    }
    return figure;
}

// The steps a job adds to its tool, each timed alone (best of three), on stderr.
void where_time_goes(LibraryState& library, const fs::path& tools, const fs::path& clip, const fs::path& bare,
                     const std::string& where) {
    const media::FfmpegTool ffmpeg{tools / "ffmpeg", tools};
    const double save_ms = bench::best_of(3, [&] { (void)library.lock_items().save(); });
    const double announce_ms = bench::best_of(3, [&] { (void)library.stamped_announcement(); });
    const double probe_ms = bench::best_of(3, [&] { (void)media::probe_media(ffmpeg, clip); });
    const double thumbnail_ms =
        bench::best_of(3, [&] { (void)media::render_thumbnail(ffmpeg, clip, bare / "bare.jpg", 2, false); });
    std::fprintf(
        stderr,
        "steps (%s): one library.json save %s ms, one announcement made under the list's lock %s ms, "
        "one probe %s ms, one thumbnail %s ms\n",
        where.c_str(), bench::fixed(save_ms, 0).c_str(), bench::fixed(announce_ms, 0).c_str(),
        bench::fixed(probe_ms, 0).c_str(), bench::fixed(thumbnail_ms, 0).c_str());
}

}  // namespace

int main() {
    const qv::testing::MediaDataHome media;
    const qv::testing::TempDir& home = media.home;
    qv::testing::ScopedEnv home_env{"HOME", (home / "home").string()};
    qv::testing::ScopedEnv config_env{"XDG_CONFIG_HOME", (home / "config").string()};
    qv::testing::ScopedEnv cache_env{"XDG_CACHE_HOME", (home / "cache").string()};
    const fs::path tools = media.root / "tools";
    const fs::path work = home / "work";
    const fs::path bare = home / "bare";
    fs::create_directories(media.content);
    fs::create_directories(bare);
    fs::create_directories(work);

    const fs::path clip = qv::testing::make_test_clip(
        work / "source.mp4", {.seconds = 4, .output_options = {"-movflags", "+faststart"}});
    const fs::path pcm_clip =
        qv::testing::make_test_clip(work / "pcm.mkv", {.seconds = 4, .audio_codec = {"-c:a", "pcm_s16le"}});
    const fs::path noted = work / "yt-dlp.args";
    install_tool(tools / "yt-dlp", ytdlp_stand_in(clip, noted));
    install_tool(tools / "deno", "#!/bin/sh\nexit 0\n");

    std::atomic<std::size_t> announcements = 0;
    bench::count_library_announcements(announcements);

    ManagedStates states;
    LibraryState& library = bench::open_library_on_worker(states);
    states.emplace<ActivityState>();
    runtime::LongTask dispatcher([&](std::stop_token stop) { library::run_dispatcher(states, stop); });

    const auto download = [&](std::optional<std::string> cut_start, std::optional<std::string> cut_end) {
        return Variant{
            .name = cut_start ? "download_cut" : "download_copy",
            .start_job = [&states, cut_start, cut_end]() -> std::optional<std::string> {
                auto id = library::start_download(
                    states, {.url = kAddress, .title = "Bench", .cut_start = cut_start, .cut_end = cut_end});
                if (!id) std::fprintf(stderr, "start_download: %s\n", id.error_text().c_str());
                return id ? std::optional(*id) : std::nullopt;
            },
            .bare =
                [&] {
                    auto args = noted_args(noted);
                    for (std::size_t i = 0; i + 1 < args.size(); ++i)
                        if (args[i] == "-o") args[i + 1] = (bare / "bare.%(ext)s").string();
                    return !args.empty() &&
                           run_bare(tools / "yt-dlp", std::move(args), tools, settings::JobKind::Download);
                }};
    };
    const auto import = [&](std::string name, fs::path source, std::optional<std::string> cut_start,
                            std::optional<std::string> cut_end, std::vector<std::string> bare_args) {
        return Variant{
            .name = std::move(name),
            .start_job = [&states, source, cut_start, cut_end]() -> std::optional<std::string> {
                auto id = upload::start_upload(
                    states,
                    {.source_path = source, .title = "Bench", .cut_start = cut_start, .cut_end = cut_end});
                if (!id) std::fprintf(stderr, "start_upload: %s\n", id.error_text().c_str());
                return id ? std::optional(*id) : std::nullopt;
            },
            .bare =
                [&tools, bare_args] {
                    return run_bare(tools / "ffmpeg", bare_args, tools, settings::JobKind::Upload);
                }};
    };
    const auto reencode = upload::ReencodeSettings::current();
    const fs::path bare_out = bare / "bare.mp4";
    const std::vector<Variant> variants{
        download(std::nullopt, std::nullopt),
        download("0:01", "0:03"),
        import("import_copy", clip, std::nullopt, std::nullopt, upload::copy_pass_args(clip, bare_out)),
        import("import_cut", clip, "1", "3", upload::reencode_pass_args(clip, bare_out, "1", "3", reencode)),
        import("import_reencode", pcm_clip, std::nullopt, std::nullopt,
               upload::reencode_pass_args(pcm_clip, bare_out, std::nullopt, std::nullopt, reencode)),
    };

    bool failed = false;
    for (const std::size_t count : {std::size_t{0}, std::size_t{10000}}) {
        const std::string where = count == 0 ? "empty" : "10k";
        if (count) {
            bench::write_settled_library(media.content, count);
            library.reload_items();
            library::announce_library(library);
            library.announcer()->drain();
        }
        where_time_goes(library, tools, clip, bare, where);
        for (const auto& variant : variants) {
            const Figure figure = measure(states, variant);
            const std::string name = variant.name + "_" + where;
            if (figure.failed) {
                std::fprintf(stderr, "%s: a run failed\n", name.c_str());
                failed = true;
                continue;
            }
            std::fprintf(stderr, "%s: job %s ms, bare %s ms\n", name.c_str(),
                         bench::fixed(figure.job_ms, 0).c_str(), bench::fixed(figure.bare_ms, 0).c_str());
            std::printf("%s: ratio %s (aim ≤ 1.1 + 0.3 s)\n", name.c_str(),
                        bench::fixed((figure.job_ms - kAllowanceMs) / figure.bare_ms, 2).c_str());
            std::fflush(stdout);
        }
    }

    dispatcher.request_stop();
    library.wake.notify();
    dispatcher.join();
    library.announcer()->drain();
    set_state_event_sink(nullptr);
    if (announcements == 0) {
        std::fprintf(stderr, "no library event was announced\n");
        return 1;
    }
    return failed ? 1 : 0;
}
