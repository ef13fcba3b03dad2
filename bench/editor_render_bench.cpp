// An edit of K = 1, 10 and 50 plain scenes cut evenly from a 30 s 1080×1920 source with sound, rendered
// by run_editor_render (cpu encoder) against Debian's ffmpeg running the identical argument vector, in
// the same run (aim ≤ 1.2 at each K). Also printed per K: the share of the render spent building its
// inputs and graph, and ffmpeg's peak resident memory and thread count.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "activity/activity_state.h"
#include "base/decimal.h"
#include "editor/render.h"
#include "editor/runner.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "media_jobs.h"
#include "process/spawn.h"
#include "settings/app_config.h"
#include "support/media_clips.h"
#include "support/media_home.h"
#include "support/temp_dir.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

constexpr double kSourceSeconds = 30;

editor::EditorJob plain_scenes(int k) {
    editor::EditorJob job;
    job.source_rel = "src/source.mp4";
    const double length = kSourceSeconds / k;
    for (int i = 0; i < k; ++i) {
        editor::EditorKeyframe scene;
        scene.start_seconds = i * length;
        scene.end_seconds = (i + 1) * length;
        editor::EditorRegion region;
        region.width = 1;
        region.height = 1;
        scene.rows = {editor::EditorRow{.weight = 1, .regions = {region}}};
        job.keyframes.push_back(scene);
    }
    return job;
}

// A number read from a "/proc/<pid>/status" line such as "VmHWM:   123456 kB".
long status_value(const std::string& status, const std::string& key) {
    const auto at = status.find(key + ":");
    if (at == std::string::npos) return 0;
    return std::strtol(status.c_str() + at + key.size() + 1, nullptr, 10);
}

struct BareRun {
    double ms = 0;
    long peak_kb = 0;
    long threads = 0;
};

// The argument vector run by Debian's ffmpeg, sampling its memory and threads while it runs.
BareRun run_bare(std::vector<std::string> args) {
    BareRun bare;
    const auto start = bench::Clock::now();
    process::SpawnOptions run{.program = qv::testing::kSystemFfmpeg, .args = std::move(args)};
    auto child = process::start_child(std::move(run));
    if (!child) return bare;
    std::atomic<bool> ended = false;
    std::thread sampler([&] {
        while (!ended) {
            child->with_live_pid([&](pid_t pid) {
                std::ifstream in("/proc/" + std::to_string(pid) + "/status");
                const std::string status((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
                bare.peak_kb = std::max(bare.peak_kb, status_value(status, "VmHWM"));
                bare.threads = std::max(bare.threads, status_value(status, "Threads"));
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    (void)child->wait();
    ended = true;
    sampler.join();
    bare.ms = bench::ms_since(start);
    return bare;
}

}  // namespace

int main() {
    const qv::testing::MediaDataHome media;
    const qv::testing::TempDir& home = media.home;
    const fs::path& content = media.content;
    bench::make_source_clip(content / "src" / "source.mp4", "testsrc2=s=1080x1920:r=30",
                            static_cast<int>(kSourceSeconds));
    // The bare run has the program's own priority: the render gets the same, not the low default.
    (void)settings::update_app_config(
        [](settings::AppConfig& config) { config.performance.render = settings::JobPriority::High; });
    ManagedStates states;
    states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    states.emplace<ActivityState>();

    for (int k : {1, 10, 50}) {
        const editor::EditorJob job = plain_scenes(k);
        const std::string folder = "Bench" + std::to_string(k);
        const fs::path job_folder = content / folder;

        // The render itself, all of it.
        const double render = bench::best_of(
            1, [&] { (void)editor::run_editor_render(states, "bench", job_folder, folder, job, {}); });

        // Its inputs and command once more, alone, then the same vector without the program around it.
        editor::FirstPassCommand command;
        const double building = bench::best_of(1, [&] {
            editor::FirstPassRequest request;
            request.source = content / "src" / "source.mp4";
            auto cut = editor::build_render_scenes(job, kSourceSeconds, editor::render_folders(), {});
            request.scenes = std::move(cut.scenes);
            request.total_seconds = cut.total;
            request.output = home / ("bare" + std::to_string(k) + ".mp4");
            command = editor::build_first_pass_command(std::move(request));
        });
        const BareRun bare = run_bare(command.args);

        const std::string name = "editor_render_k" + std::to_string(k);
        std::printf("%s: ratio %s (aim ≤ 1.2)\n", name.c_str(), fixed_decimals(render / bare.ms, 2).c_str());
        std::printf("%s_graph_share: %s%% of %s ms\n", name.c_str(),
                    fixed_decimals(building / render * 100, 3).c_str(), fixed_decimals(render, 0).c_str());
        std::printf("%s_ffmpeg: peak %s MiB, %ld threads\n", name.c_str(),
                    fixed_decimals(static_cast<double>(bare.peak_kb) / 1024, 1).c_str(), bare.threads);
    }
    return 0;
}
