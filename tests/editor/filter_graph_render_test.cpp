// Whole edit graphs run by Debian's ffmpeg: inputs laid out as the render numbers them (scene clips,
// assets, added audios, then detached masks and borders), the programme decoded to frames and sound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "editor/filter_graph.h"
#include "support/filter_graphs.h"
#include "support/temp_dir.h"

namespace qv::editor {
namespace {

using testing::Rgba;

// Builds filter graphs from scenes, assets and audios and has ffmpeg run them, so that the graph
// text is judged by what it renders. The first test decodes a whole programme and compares single
// pixels and sound levels with values worked out from the layout. The second asks just whether a
// graph full of effects runs, and the third whether a source without sound gives silence. In each
// of them the input numbers given to the graph must match the order in which the inputs are handed
// to ffmpeg.
constexpr int kW = 128;
constexpr int kH = 96;
constexpr int kRate = 10;

// The first four are the quadrants of the test picture: red top left, green top right, blue bottom
// left, yellow bottom right. The others mark borders and assets, so that a probe tells which layer
// it hit.
const Rgba kRed{255, 0, 0};
const Rgba kGreen{0, 255, 0};
const Rgba kBlue{0, 0, 255};
const Rgba kYellow{255, 255, 0};
const Rgba kWhite{255, 255, 255};
const Rgba kCyan{0, 255, 255};
const Rgba kMagenta{255, 0, 255};
const Rgba kOrange{255, 128, 0};

// A scene clip: the four quadrants with a tone of `frequency`.
testing::InputArgs scene_clip(double seconds, int frequency) {
    // The sine is labelled [out1], the second output of the same lavfi source, so a single input
    // carries both picture and sound.
    return testing::lavfi_input(testing::quadrant_source(kW, kH, seconds, kRate) +
                                ";sine=f=" + std::to_string(frequency) +
                                ":sample_rate=48000:d=" + fixed_decimals(seconds, 3) + "[out1]");
}

EditorRegion cut(double x, double y, double width, double height) {
    EditorRegion region;
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    return region;
}

// The cut floating at (x, y) with the given size, fractions of the output frame.
EditorRegion floating(EditorRegion region, double x, double y, double width, double height) {
    region.detached = true;
    region.out_x = x;
    region.out_y = y;
    region.out_width = width;
    region.out_height = height;
    return region;
}

// Returns void because ASSERT_FALSE needs that. The message is read with *failure only when the
// check fails, when there is a value to read.
void make(const std::vector<std::string>& args, const std::filesystem::path& file) {
    const auto failure = testing::make_media_file(args, file);
    ASSERT_FALSE(failure) << *failure;
}

struct Probe {
    const char* what;
    double t;
    int x;
    int y;
    Rgba colour;
};

void expect_probes(const testing::ProgrammeRun& run, const std::vector<Probe>& probes, int tolerance) {
    for (const auto& probe : probes) {
        // Time to frame number: 3.3 s at 10 frames a second is frame 33. Rounding keeps a product
        // that lands just under a whole number from picking the frame before.
        const auto index = static_cast<std::size_t>(std::lround(probe.t * kRate));
        ASSERT_LT(index, run.frames.size()) << probe.what;
        const Rgba seen = run.frames[index].at(probe.x, probe.y);
        EXPECT_TRUE(testing::colour_near(seen, probe.colour, tolerance))
            << probe.what << " at t " << probe.t << " (" << probe.x << ", " << probe.y
            << "): " << testing::describe(seen) << ", expected " << testing::describe(probe.colour);
    }
}

TEST(EditorGraphRender, TwoScenesWithFloatingRegionsAssetsAndAnAddedTone) {
    testing::TempDir dir;
    // masks, border frames and assets made by ffmpeg
    make({"-f", "lavfi", "-i",
          "color=c=black:s=64x48,drawbox=x=0:y=0:w=32:h=48:color=white:t=fill,format=gray", "-frames:v", "1"},
         dir / "mask.png");
    // The alpha expression is opaque where X < 4, Y < 4, X >= 60 or Y >= 44, which on 64x48 is a
    // magenta rim 4 pixels wide around a transparent middle.
    make({"-f", "lavfi", "-i",
          "color=c=black:s=64x48,format=rgba,geq=r=255:g=0:b=255:a='255*gt(lt(X,4)+lt(Y,4)+gte(X,60)+gte(Y,"
          "44),0)'",
          "-frames:v", "1"},
         dir / "border.png");
    make({"-f", "lavfi", "-i", "color=c=0x00ffff:s=40x30", "-frames:v", "1"}, dir / "asset.png");
    make({"-f", "lavfi", "-i", "color=c=0xff8000:s=40x30:r=5:d=1"}, dir / "asset.gif");
    make({"-f", "lavfi", "-i", "sine=f=1000:sample_rate=48000:d=3"}, dir / "tone.wav");

    // scene 0: red | green over the bottom half, a round floating yellow cut with a white border
    EditorRegion round = floating(cut(0.5, 0.5, 0.5, 0.5), 0.25, 0.25, 0.5, 0.5);
    round.out_border_radius = 1;
    round.out_border_width = 3;
    round.out_border_color = 0xffffff;
    RenderScene first;
    // Equal weights give each row half of the height. The round cut is listed in the second row
    // but floats, so it takes no cell there and the bottom cut keeps the full width.
    first.rows = {EditorRow{.weight = 1, .regions = {cut(0, 0, 0.5, 0.5), cut(0.5, 0, 0.5, 0.5)}},
                  EditorRow{.weight = 1, .regions = {cut(0, 0.5, 1, 0.5), round}}};
    first.start_seconds = 0;
    first.end_seconds = 2;
    // The 0.5 s after this scene and the 0.5 s before the next one make up the 1 s crossfade,
    // which runs from 1.5 to 2.5 s. Each clip is therefore 2.5 s long: 2 s of scene and one roll.
    first.post_roll = 0.5;
    first.scene_transition = merge::SceneTransition{.kind = merge::SceneTransitionKind::Fade, .duration = 1};

    // scene 1: the whole frame mirrored both ways, a red cut masked to its left half in a magenta frame
    EditorRegion mirrored = cut(0, 0, 1, 1);
    // Flipping both ways swaps opposite corners: yellow is now top left, blue top right, green
    // bottom left and red bottom right.
    mirrored.flip_x = true;
    mirrored.flip_y = true;
    // Placed over the top right quarter, x from 64 to 128. The mask keeps its left half, up to x =
    // 96, so the probe at 84 sees red and the one at 118 sees the blue behind it.
    const EditorRegion masked = floating(cut(0, 0, 0.5, 0.5), 0.5, 0, 0.5, 0.5);
    RenderScene second;
    second.rows = {EditorRow{.weight = 1, .regions = {mirrored, masked}}};
    second.start_seconds = 2;
    second.end_seconds = 4;
    second.pre_roll = 0.5;

    RenderAsset picture;
    picture.kind = AssetKind::Image;
    picture.object_fit = "fill";
    picture.x = 0;
    picture.y = 0.75;
    picture.width = 0.25;
    picture.height = 0.25;
    picture.start_seconds = 0.5;
    picture.end_seconds = 1.2;
    // Keeps the picture's row, size and fit and moves to the bottom right corner.
    RenderAsset gif = picture;
    gif.kind = AssetKind::Gif;
    gif.x = 0.75;
    gif.start_seconds = 3;
    gif.end_seconds = 3.6;

    const RenderAudio tone{
        .path = "tone.wav", .start_seconds = 0.5, .end_seconds = 1.5, .volume = 1, .ranges = {}};

    // Inputs 0 and 1 are the scene clips, 2 and 3 the assets, 4 the tone, 5 the mask and 6 the
    // border. A change in the order of ffmpeg_inputs below has to be repeated here.
    EditorGraphInputs inputs;
    inputs.first_asset_input = 2;
    inputs.first_audio_input = 4;
    // One list per scene. The first scene's floating cut has no mask or border file, so its list
    // stays empty.
    inputs.detached_inputs = {{}, {LayerInputs{.mask = 5, .border = 6}}};
    const std::vector<RenderScene> scenes{first, second};
    const std::vector<RenderAsset> assets{picture, gif};
    const std::string graph =
        build_editor_filter_graph(scenes, inputs, assets, std::vector{tone}, {}, 1.0f, kW, kH);
    // Takes the same lists as the graph, because the names of the final outputs depend on what the
    // graph contains.
    const auto labels = editor_graph_labels(scenes, assets, std::vector{tone}, {}, 1.0f);

    // A still picture with -loop 1 would never end, so -t limits each one: 4 s for the asset, the
    // length of the programme, and 2.5 s for mask and border, the length of their scene's clip.
    const std::vector<testing::InputArgs> ffmpeg_inputs{
        scene_clip(2.5, 440),
        scene_clip(2.5, 660),
        {"-loop", "1", "-framerate", "10", "-t", "4", "-i", (dir / "asset.png").string()},
        {"-i", (dir / "asset.gif").string()},
        {"-i", (dir / "tone.wav").string()},
        {"-loop", "1", "-framerate", "10", "-t", "2.5", "-i", (dir / "mask.png").string()},
        {"-loop", "1", "-framerate", "10", "-t", "2.5", "-i", (dir / "border.png").string()},
    };
    const auto run =
        testing::run_programme(ffmpeg_inputs, graph, labels.video, labels.audio, kW, kH, dir.path());
    ASSERT_TRUE(run.ok) << run.log << "\n" << graph;

    // T = 2 + 2 s: the crossfade overlap is made of the rolls
    EXPECT_NEAR(static_cast<double>(run.frames.size()), 4.0 * kRate, 1.0);
    EXPECT_NEAR(static_cast<double>(run.samples.size()) / run.sample_rate, 4.0, 1.0 / kRate);

    // The floating cut covers x 32 to 96 and y 24 to 72. Row 25 is thus on its border, while (34,
    // 26) is inside that box but outside the rounded corner. At 2.0 s the crossfade is halfway,
    // and red (255, 0, 0) with yellow (255, 255, 0) gives (255, 128, 0).
    expect_probes(run,
                  {
                      {"top left cell", 0.2, 10, 10, kRed},
                      {"top right cell", 0.2, kW - 10, 10, kGreen},
                      {"bottom row, left", 0.2, 10, kH - 10, kBlue},
                      {"bottom row, right", 0.2, kW - 10, kH - 10, kYellow},
                      {"floating cut", 0.2, kW / 2, kH / 2, kYellow},
                      {"floating border", 0.2, kW / 2, kH / 4 + 1, kWhite},
                      {"outside its round corner", 0.2, kW / 4 + 2, kH / 4 + 2, kRed},
                      {"picture asset before its time", 0.2, 10, kH - 10, kBlue},
                      {"picture asset", 1.0, 10, kH - 10, kCyan},
                      {"picture asset after its time", 1.4, 10, kH - 10, kBlue},
                      {"mid-crossfade: red into yellow", 2.0, 10, 10, Rgba{255, 128, 0}},
                      {"second scene mirrored", 3.0, 10, 10, kYellow},
                      {"mirrored bottom left", 3.0, 10, kH - 10, kGreen},
                      {"masked cut, kept half", 3.0, kW / 2 + 20, kH / 4, kRed},
                      {"masked cut, cut half shows the layout", 3.0, kW - 10, kH / 4, kBlue},
                      {"border frame", 3.0, kW / 2 + 1, kH / 4, kMagenta},
                      {"gif asset before its time", 2.8, kW - 10, kH - 10, kRed},
                      {"gif asset", 3.3, kW - 10, kH - 10, kOrange},
                  },
                  40);

    // the added tone only in its window, and the programme at one level before and after it
    const double before = testing::rms_between(run, 0.05, 0.5);
    const double during = testing::rms_between(run, 0.6, 1.4);
    const double after = testing::rms_between(run, 3.0, 3.9);
    EXPECT_GT(before, 0.05);
    // Mixing in a tone must not turn the scenes' own sound down, so the level after it is compared
    // with the level before it.
    EXPECT_NEAR(after / before, 1.0, 0.15) << before << " " << after;
    // Two tones of equal strength and different pitch have about 1.41 times the level of one, so
    // 1.25 leaves a margin.
    EXPECT_GT(during, before * 1.25) << before << " " << during;
}

TEST(EditorGraphRender, BlurringShapesShadowsAndMasksRun) {
    RenderScene scene;
    scene.rows = {EditorRow{.weight = 1, .regions = {cut(0, 0, 1, 1)}}};
    scene.end_seconds = 1;
    RenderAsset shape;
    shape.kind = AssetKind::Shape;
    shape.x = 0.5;
    shape.y = 0.5;
    shape.width = 0.5;
    shape.height = 0.5;
    shape.end_seconds = 1;
    shape.shape_blur = 0.1;
    shape.shadow_color = "#000000";
    // The copies inherit the blur and the shadow colour, so each asset adds to the effects of the
    // one before.
    RenderAsset shadowed = shape;
    shadowed.kind = AssetKind::Image;
    shadowed.shadow_blur = 2;
    shadowed.radius_tl = 0.3;
    shadowed.transition =
        RegionTransition{.in_kind = TransitionKind::FadeZoom, .out_kind = TransitionKind::Slide};
    RenderAsset masked = shadowed;
    EditorGraphInputs inputs;
    inputs.first_asset_input = 1;
    // One entry per asset, in order. The three assets take inputs 1 to 3, the mask is input 4,
    // shared by the first and the last asset, and the border is input 5.
    inputs.asset_inputs = {LayerInputs{.mask = 4, .border = std::nullopt}, LayerInputs{},
                           LayerInputs{.mask = 4, .border = 5}};
    const std::vector scenes{scene};
    const std::vector assets{shape, shadowed, masked};
    const auto graph = build_editor_filter_graph(scenes, inputs, assets, {}, {}, 1.0f, kW, kH);
    const std::string picture = testing::solid_source("0xff00ff", 32, 24, 1, kRate);
    // The picture ends at "voutF" here because assets lie over the scenes; without assets, as in
    // the next test, it ends at "outv".
    const auto failure = testing::filter_graph_failure(
        {testing::quadrant_source(kW, kH, 1, kRate) + ";sine=d=1[out1]", picture, picture, picture,
         testing::solid_source("0xffffff", 32, 24, 1, kRate) + ",format=gray",
         testing::solid_source("0x00ff00", 32, 24, 1, kRate)},
        graph, {"voutF", "outa"});
    EXPECT_FALSE(failure) << *failure << "\n" << graph;
}

TEST(EditorGraphRender, ASourceWithoutSoundRendersSilence) {
    testing::TempDir dir;
    RenderScene scene;
    scene.rows = {EditorRow{.weight = 1, .regions = {cut(0, 0, 1, 1)}}};
    scene.end_seconds = 1;
    scene.source_has_audio = false;
    const std::vector scenes{scene};
    const auto graph = build_editor_filter_graph(scenes, {}, {}, {}, {}, 1.0f, kW, kH);
    // The input has a picture stream and no sound, so the graph has to produce the audio output by
    // itself.
    const auto run =
        testing::run_programme({testing::lavfi_input(testing::quadrant_source(kW, kH, 1, kRate))}, graph,
                               "outv", "outa", kW, kH, dir.path());
    ASSERT_TRUE(run.ok) << run.log << "\n" << graph;
    EXPECT_NEAR(static_cast<double>(run.frames.size()), 1.0 * kRate, 1.0);
    EXPECT_NEAR(static_cast<double>(run.samples.size()) / run.sample_rate, 1.0, 1.0 / kRate);
    // Generated silence consists of zero samples, so the level is compared exactly. The length
    // check above makes sure that there are samples to measure.
    EXPECT_EQ(testing::rms_between(run, 0, 1), 0.0);
}

}  // namespace
}  // namespace qv::editor
