// Region chains run by Debian's ffmpeg on small generated pictures; the decoded frames show what a
// viewer would see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filter_region.h"
#include "support/filter_graphs.h"

namespace qv::editor {
namespace {

using testing::Rgba;

// The quadrant sources put red top left, green top right, blue bottom left and yellow bottom
// right; the point checks below rest on that layout.
const Rgba kRed{255, 0, 0};
const Rgba kGreen{0, 255, 0};
const Rgba kBlue{0, 0, 255};
const Rgba kYellow{255, 255, 0};
const Rgba kBlack{0, 0, 0};

// Width and height are fractions of the source picture, so 1 × 1 takes all of it. Everything else
// keeps its default, and a test changes just the setting it is about.
EditorRegion whole_frame() {
    EditorRegion region;
    region.width = 1;
    region.height = 1;
    return region;
}

// The default box of 64 × 36 has the 16:9 shape of the 320 × 180 sources, so these fill it with
// neither a cut nor bands. The duration is what the chain is told; the source string carries its
// own length, so a timed test has to keep the two in step.
struct Render {
    std::string source;
    int w = 64;
    int h = 36;
    double duration = 1;
    bool transparent = false;
    // Zero sets no limit: the fade test leaves it so and gets all ten frames of its one-second
    // source.
    int frame_limit = 0;
};

// Builds the chain exactly as a region would get it, side borders included, then hands it to
// ffmpeg with the one source as input 0.
testing::GraphRun render(const EditorRegion& region, const Render& how) {
    const std::string chain = build_region_filter_chain(region, {.input = 0,
                                                                 .w = how.w,
                                                                 .h = how.h,
                                                                 .transparent = how.transparent,
                                                                 .duration = how.duration,
                                                                 .label = "c0",
                                                                 .borders = region_side_borders(region)});
    // The label asked for here must be the one the chain was built with, or the graph has no such
    // output to read.
    return testing::run_filter_graph({how.source}, chain, "c0", how.w, how.h, how.frame_limit);
}

// One frame of a 64 × 36 box over a 1 s source: the quadrants sit at these points.
struct Point {
    int x;
    int y;
    Rgba colour;
};

// Uses EXPECT, so one run reports all the wrong points of a frame and not just the first. The
// points must lie inside the box the frame was rendered for.
void expect_colours(const testing::RgbaFrame& frame, const std::vector<Point>& points, int tolerance) {
    for (const auto& point : points) {
        const Rgba seen = frame.at(point.x, point.y);
        EXPECT_TRUE(testing::colour_near(seen, point.colour, tolerance))
            << "at (" << point.x << ", " << point.y << "): " << testing::describe(seen) << ", expected "
            << testing::describe(point.colour);
    }
}

// The cut is 960 × 1080 source pixels. Filling 1080 × 960 takes the larger factor, 1080 / 960 =
// 1.125, which gives 1215 rows, of which 127.5 go at the top and as many at the bottom. The
// source's centre lands at x = 480 × 1.125 = 540 and y = 607.5 − 127.5 = 480, so the last four
// points stand 10 px to either side of it and catch a cut that is slightly off.
TEST(RegionRender, HalfWidthCutShowsTheMiddleOfTheQuadrantsInItsBox) {
    EditorRegion region;
    region.x = 0.25;
    region.width = 0.5;
    region.height = 1;
    const auto run = render(
        region, {.source = testing::quadrant_source(1920, 1080, 0.3), .w = 1080, .h = 960, .frame_limit = 1});
    ASSERT_TRUE(run.ok) << run.log;
    // Must stop the test on a mismatch, because the next step indexes frame 0.
    ASSERT_EQ(run.frames.size(), 1u);
    // the cut is twice as tall as wide: scaled to 1080 × 1215, its middle 960 rows are kept
    expect_colours(run.frames[0],
                   {{270, 240, kRed},
                    {810, 240, kGreen},
                    {270, 720, kBlue},
                    {810, 720, kYellow},
                    {530, 470, kRed},
                    {550, 470, kGreen},
                    {530, 490, kBlue},
                    {550, 490, kYellow}},
                   12);
}

TEST(RegionRender, ContainPadsBlackOrTransparent) {
    auto region = whole_frame();
    region.object_fit = ObjectFit::Contain;
    for (const bool transparent : {false, true}) {
        const auto run = render(region, {.source = testing::quadrant_source(320, 180, 0.3),
                                         .w = 160,
                                         .h = 160,
                                         .transparent = transparent,
                                         .frame_limit = 1});
        ASSERT_TRUE(run.ok) << run.log;
        const auto& frame = run.frames.at(0);
        // the 16:9 picture is 160 × 90 between bands of 35 rows
        expect_colours(frame, {{40, 60, kRed}, {120, 60, kGreen}, {40, 100, kBlue}, {120, 100, kYellow}}, 12);
        // One point in the upper band, rows 0 to 34, and one in the lower, rows 125 to 159.
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{80, 10}, {5, 150}}) {
            const Rgba band = frame.at(x, y);
            // A fully transparent pixel shows no colour, so alpha alone is checked there. The
            // opaque case needs both black and full alpha.
            if (transparent) {
                EXPECT_EQ(band.a, 0) << testing::describe(band);
            } else {
                EXPECT_TRUE(testing::colour_near(band, kBlack, 4)) << testing::describe(band);
                EXPECT_EQ(band.a, 255);
            }
        }
        // The picture itself stays opaque in both modes; transparency belongs to the bands.
        EXPECT_EQ(frame.at(40, 60).a, 255);
    }
}

TEST(RegionRender, GradeStagesActOnRealPixels) {
    struct Case {
        const char* name;
        const char* source_colour;
        RegionGrade grade;
        Rgba expected;
        int tolerance;
    };
    // Brightness multiplies: 0x60 is 96 and doubles to 192, and 0x30 is 48, so a factor of 5 would
    // give 240 if it were not held at 4. Saturation spreads the channels from their luma: for
    // (128, 96, 96) that is about 102.8, so a factor of 2 gives 102.8 + 2 × 25.2 = 153 and 102.8 −
    // 2 × 6.8 = 89. Contrast spreads from 128: 128 − 2 × 32 = 64.
    const Case cases[] = {
        {"brightness 2 doubles a mid-grey", "0x606060", {.brightness = 2}, {192, 192, 192}, 4},
        {"brightness 4, the most a grade uses", "0x303030", {.brightness = 4}, {192, 192, 192}, 6},
        {"brightness 5 acts as 4", "0x303030", {.brightness = 5}, {192, 192, 192}, 6},
        {"saturation 0 greys pure red", "0xff0000", {.saturation = 0}, {54, 54, 54}, 4},
        {"saturation 2, the screens' most", "0x806060", {.saturation = 2}, {153, 89, 89}, 5},
        {"saturation 4 in two stages", "0x806060", {.saturation = 4}, {204, 76, 76}, 6},
        {"contrast 2 spreads from the middle", "0x606060", {.contrast = 2}, {64, 64, 64}, 5},
        {"invert 1", "0x306090", {.invert = 1}, {255 - 0x30, 255 - 0x60, 255 - 0x90}, 4},
    };
    for (const auto& c : cases) {
        // A fresh region for each case keeps one grade from leaking into the next.
        auto region = whole_frame();
        region.grade = c.grade;
        const auto run =
            render(region, {.source = testing::solid_source(c.source_colour, 64, 36, 0.3), .frame_limit = 1});
        ASSERT_TRUE(run.ok) << c.name << ": " << run.log;
        expect_colours(run.frames.at(0), {{32, 18, c.expected}}, c.tolerance);
        // The colour check does not know the case, so its name is added here; FAIL also returns,
        // which leaves the later cases unrun.
        if (HasFailure()) FAIL() << c.name;
    }
}

// Blue and yellow are each other's complement, so the bottom row alone would look the same after a
// horizontal flip. The cyan and magenta of the top row tell the two apart.
TEST(RegionRender, InvertTurnsEveryQuadrantIntoItsComplement) {
    auto region = whole_frame();
    region.grade = RegionGrade{.invert = 1};
    const auto run = render(region, {.source = testing::quadrant_source(320, 180, 0.3), .frame_limit = 1});
    ASSERT_TRUE(run.ok) << run.log;
    expect_colours(
        run.frames.at(0),
        {{16, 9, {0, 255, 255}}, {48, 9, {255, 0, 255}}, {16, 27, {255, 255, 0}}, {48, 27, {0, 0, 255}}}, 12);
}

TEST(RegionRender, HorizontalFlipSwapsTheHalves) {
    auto region = whole_frame();
    region.flip_x = true;
    const auto run = render(region, {.source = testing::quadrant_source(320, 180, 0.3), .frame_limit = 1});
    ASSERT_TRUE(run.ok) << run.log;
    expect_colours(run.frames.at(0), {{16, 9, kGreen}, {48, 9, kRed}, {16, 27, kYellow}, {48, 27, kBlue}},
                   12);
}

// At scale 2 the view is the middle half, source pixels 480 to 1440 by 270 to 810, clear of the
// 200 px band. In the 160 × 90 box the band is 200 / 12 ≈ 16.7 px wide at scale 1, so the corner
// points start black and end in the quadrant colours.
TEST(RegionRender, ZoomTrackEndsOnTheCentreWindow) {
    auto region = whole_frame();
    region.zoom = RegionZoom{.keys = {ZoomKey{.t = 0, .scale = 1, .ease = ZoomEase::Linear},
                                      ZoomKey{.t = 1, .scale = 2, .ease = ZoomEase::Linear}}};
    // a black band of 200 px frames the quadrants; the centre half of the frame lies inside it
    const auto run = render(region, {.source = testing::framed_quadrant_source(1920, 1080, 1.5, 200),
                                     .w = 160,
                                     .h = 90,
                                     .duration = 1.5});
    ASSERT_TRUE(run.ok) << run.log;
    // At ten frames a second the twelfth frame stands at 1.1 s, past the last key, where the zoom
    // has come to rest.
    ASSERT_GE(run.frames.size(), 12u);
    expect_colours(run.frames.front(),
                   {{8, 4, kBlack}, {152, 86, kBlack}, {40, 22, kRed}, {120, 67, kYellow}}, 12);
    expect_colours(run.frames.back(),
                   {{8, 4, kRed},
                    {152, 4, kGreen},
                    {8, 86, kBlue},
                    {152, 86, kYellow},
                    {76, 41, kRed},
                    {84, 49, kYellow}},
                   12);
}

TEST(RegionRender, FadeInStartsBlackAndEndsAtFullColour) {
    auto region = whole_frame();
    RegionTransition fade;
    fade.in_kind = TransitionKind::Fade;
    fade.in_duration = 0.5;
    region.transition = fade;
    const auto run = render(region, {.source = testing::quadrant_source(320, 180, 1)});
    ASSERT_TRUE(run.ok) << run.log;
    // Ten frames for one second put frame n at n / 10 s, which the frame numbers below depend on.
    ASSERT_EQ(run.frames.size(), 10u);
    expect_colours(run.frames[0], {{16, 9, kBlack}, {48, 27, kBlack}}, 6);
    // Frame 5 is at 0.5 s, the moment the fade ends, so it must already have full colour.
    expect_colours(run.frames[5], {{16, 9, kRed}, {48, 27, kYellow}}, 12);
    expect_colours(run.frames[9], {{16, 9, kRed}, {48, 27, kYellow}}, 12);
}

TEST(RegionRender, TopBorderIsDrawnInsideTheBox) {
    EditorRegion region;  // the blue quadrant
    region.y = 0.5;
    region.width = 0.5;
    region.height = 0.5;
    region.out_border_width_top = 8;
    region.out_border_color_top = 0xff0000;
    const auto run = render(region, {.source = testing::quadrant_source(320, 180, 0.3), .frame_limit = 1});
    ASSERT_TRUE(run.ok) << run.log;
    // Eight pixels of border cover rows 0 to 7; rows 7 and 8 are checked to pin the edge to the
    // pixel.
    expect_colours(run.frames.at(0), {{32, 0, kRed}, {32, 7, kRed}, {32, 8, kBlue}, {32, 30, kBlue}}, 12);
}

// Builds the chain itself instead of calling the helper, because the text is checked as well as
// the run.
TEST(RegionRender, MotionBlurOfAFastZoomRuns) {
    auto region = whole_frame();
    region.zoom =
        RegionZoom{.keys = {ZoomKey{.t = 0, .scale = 1, .ease = ZoomEase::Linear},
                            ZoomKey{.t = 0.5, .scale = 3, .ease = ZoomEase::Out, .blur = 0.5},
                            ZoomKey{.t = 1, .scale = 1, .x = 0.3, .ease = ZoomEase::In, .blur = 0.2}}};
    const std::string chain =
        build_region_filter_chain(region, {.w = 64, .h = 36, .duration = 1, .label = "c0"});
    // Without these two checks a chain that dropped the blur would still render and pass.
    ASSERT_NE(chain.find("tmix=frames=4"), std::string::npos) << chain;
    ASSERT_NE(chain.find("tmix=frames=2"), std::string::npos) << chain;
    const auto run = testing::run_filter_graph({testing::quadrant_source(320, 180, 1)}, chain, "c0", 64, 36);
    ASSERT_TRUE(run.ok) << run.log;
    // Mixing neighbouring frames must not change how many come out.
    EXPECT_EQ(run.frames.size(), 10u);
}

}  // namespace
}  // namespace qv::editor
