// The edit graph builder against the size of the edit and against ffmpeg itself: builds graphs of
// K = 1, 10, 50 and 500 scenes (three regions each with an 8-key zoom, a grade and a transition,
// and 20 assets), prints the microseconds per scene and how the per-scene cost grows, then runs the
// K = 50 graph in ffmpeg for one second of output on lavfi sources and compares.
//
//     bench_filter_graph
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/filter_graph.h"
#include "process/spawn.h"

using namespace qv;
using namespace qv::editor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 360;
constexpr int kAssets = 20;

// The zoom is centred on the middle of the region, x + 0.25 for a width of 0.5. Its keys run from
// 0 to 1.75 s and from scale 1 to 1.7, inside the 2 s of a scene.
EditorRegion zooming_region(double x) {
    EditorRegion region;
    region.x = x;
    region.width = 0.5;
    region.height = 1;
    region.grade = RegionGrade{.brightness = 1.1, .contrast = 1.2, .saturation = 0.8};
    region.transition = RegionTransition{.in_kind = TransitionKind::Fade, .out_kind = TransitionKind::Slide};
    RegionZoom zoom;
    for (int k = 0; k < 8; ++k) {
        zoom.keys.push_back(ZoomKey{.t = k * 0.25,
                                    .scale = 1 + 0.1 * k,
                                    .x = x + 0.25,
                                    .y = 0.5,
                                    .ease = ZoomEase::InOut,
                                    .blur = 0.2});
    }
    region.zoom = zoom;
    return region;
}

struct Job {
    std::vector<RenderScene> scenes;
    EditorGraphInputs inputs;
    std::vector<RenderAsset> assets;
};

Job make_job(int scene_count) {
    Job job;
    for (int i = 0; i < scene_count; ++i) {
        // The third region is detached and has its own place in the output, from 0.6 to 0.9 on
        // both axes, over the two that fill the row.
        EditorRegion floating = zooming_region(0.25);
        floating.detached = true;
        floating.out_x = 0.6;
        floating.out_y = 0.6;
        floating.out_width = 0.3;
        floating.out_height = 0.3;
        floating.out_border_radius = 0.5;
        RenderScene scene;
        scene.rows = {EditorRow{.weight = 1, .regions = {zooming_region(0), zooming_region(0.5), floating}}};
        scene.start_seconds = i * 2.0;
        scene.end_seconds = i * 2.0 + 2;
        // The rolls on the two sides of a cut add up to the 0.5 s of its transition. The first
        // scene has nothing before it and the last nothing after it, so a job of one scene has
        // neither rolls nor a transition.
        scene.pre_roll = i > 0 ? 0.25 : 0;
        scene.post_roll = i + 1 < scene_count ? 0.25 : 0;
        if (i + 1 < scene_count) {
            scene.scene_transition =
                merge::SceneTransition{.kind = merge::SceneTransitionKind::Fade, .duration = 0.5};
        }
        job.scenes.push_back(std::move(scene));
    }
    // ffmpeg numbers its inputs from 0 in the order given, scenes first: with 50 scenes they are 0
    // to 49 and the assets 50 to 69. The argument list in ffmpeg_seconds must keep this order.
    job.inputs.first_asset_input = static_cast<std::uint32_t>(scene_count);
    for (int a = 0; a < kAssets; ++a) {
        RenderAsset asset;
        asset.kind = AssetKind::Image;
        asset.x = 0.05 * (a % 10);
        asset.y = 0.1;
        asset.width = 0.1;
        asset.height = 0.1;
        // The starts are 0.05 s apart, the last at 0.95 s, so every asset begins within the one
        // second that ffmpeg renders.
        asset.start_seconds = 0.05 * a;
        asset.end_seconds = 0.05 * a + 0.5;
        asset.radius_tl = 0.2;
        job.assets.push_back(asset);
    }
    return job;
}

std::string build(const Job& job) {
    return build_editor_filter_graph(job.scenes, job.inputs, job.assets, {}, {}, 1.0f, kWidth, kHeight);
}

// Microseconds per scene, the best of several rounds.
double micros_per_scene(int scene_count) {
    // The job is made outside the timed part, so only the building of the graph counts.
    const Job job = make_job(scene_count);
    // Small jobs get more rounds because one build is short: 2005 rounds for 1 scene, 205 for 10,
    // 45 for 50 and 5 for 500.
    const int rounds = scene_count >= 500 ? 5 : 2000 / scene_count + 5;
    double best = 1e300;
    std::size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        // Adding up the sizes makes use of each result, so the compiler cannot drop the work, and
        // a sum of 0 shows that nothing was built.
        sink += build(job).size();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        best = std::min(best, us);
    }
    if (sink == 0) std::puts("empty graph");
    // The 20 assets are there at any scene count, so their fixed cost weighs most on a scene when
    // K is small.
    return best / scene_count;
}

// Returns 0 when the script file cannot be opened or ffmpeg fails; main takes that as failure and
// does not divide by it.
double ffmpeg_seconds(const Job& job, const std::string& graph) {
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-nostdin"};
    for (std::size_t k = 0; k < job.scenes.size(); ++k) {
        // One input per scene carries both picture and sound. Its 2.5 s are the 2 s of the scene
        // plus a roll of 0.25 s on each side.
        args.insert(args.end(),
                    {"-f", "lavfi", "-i",
                     "testsrc2=s=160x90:r=10:d=2.5[out0];sine=f=440:sample_rate=48000:d=2.5[out1]"});
    }
    for (int a = 0; a < kAssets; ++a)
        args.insert(args.end(), {"-f", "lavfi", "-i", "color=c=red:s=64x64:d=3"});
    // a graph this long is past the kernel's limit for one argument: it goes through a file
    const std::string script = "/tmp/bench_filter_graph_" + std::to_string(getpid()) + ".txt";
    std::FILE* file = std::fopen(script.c_str(), "w");
    if (!file) return 0;
    std::fwrite(graph.data(), 1, graph.size(), file);
    std::fclose(file);
    // The two mapped labels must be the ones the graph ends in. The limit of 1 s stands after the
    // inputs and so applies to the output, and the null format discards the frames, leaving no
    // file writing in the time.
    args.insert(args.end(), {"-filter_complex_script", script, "-map", "[voutF]", "-map", "[outa]", "-t", "1",
                             "-f", "null", "-"});
    process::SpawnOptions run{.program = "/usr/bin/ffmpeg", .args = std::move(args)};
    run.time_limit = std::chrono::minutes(5);
    std::string log;
    // The sink holds a reference to log, which therefore has to outlive the run; its text is
    // printed only on failure.
    run.stderr_sink = process::OutputSink::bytes([&log](std::string_view bytes) { log.append(bytes); });
    const auto start = Clock::now();
    const auto ended = process::run_child(std::move(run));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Removed before the result is checked, so a failed run leaves no script behind either.
    std::remove(script.c_str());
    if (!ended || !ended->success()) {
        std::fprintf(stderr, "ffmpeg failed (%s): %s\n",
                     ended ? ended->describe().c_str() : ended.error_text().c_str(), log.c_str());
        return 0;
    }
    return seconds;
}

}  // namespace

int main() {
    // Line buffering shows each figure as it is ready even through a pipe; it has to be set before
    // anything is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    double at10 = 0;
    double at500 = 0;
    for (const int k : {1, 10, 50, 500}) {
        const double us = micros_per_scene(k);
        std::printf("filter_graph_us_per_scene_k%d: %.2f\n", k, us);
        if (k == 10) at10 = us;
        if (k == 500) at500 = us;
    }
    // the two sizes measured again in turn, each keeping its best, so a busy moment of the machine
    // does not land on one of them only
    for (int round = 0; round < 3; ++round) {
        // Taking the minimum means that a further round can only lower a figure.
        at10 = std::min(at10, micros_per_scene(10));
        at500 = std::min(at500, micros_per_scene(500));
    }
    // A ratio of 1 means the cost grows in step with the number of scenes; 12 µs at 500 against 10
    // µs at 10 gives 1.20.
    std::printf("filter_graph_per_scene_k500_over_k10: ratio %.2f (aim ≤ 1.5)\n", at500 / at10);

    const Job job = make_job(50);
    // Timed once, not as the best of many, because this very graph is then handed to ffmpeg.
    const auto start = Clock::now();
    const std::string graph = build(job);
    const double build_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("filter_graph_k50_bytes: %zu\n", graph.size());
    const double run_seconds = ffmpeg_seconds(job, graph);
    if (run_seconds <= 0) return 1;
    std::printf("filter_graph_k50_build_ms: %.3f, ffmpeg_1s_ms: %.1f\n", build_seconds * 1000,
                run_seconds * 1000);
    // A build of 5 ms against a run of 2 s gives 0.002500, well under the aim.
    std::printf("filter_graph_k50_build_over_ffmpeg_1s: ratio %.6f (aim ≤ 0.01)\n",
                build_seconds / run_seconds);
    return 0;
}
