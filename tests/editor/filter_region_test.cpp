/*
 * Pins down the FFmpeg filter text built for an editor region, character by character, so a change
 * in filter order, rounding or number of decimals fails here. No FFmpeg runs: a test fills an
 * EditorRegion, passes it with a RegionChainArgs to build_region_filter_chain, and compares the
 * returned statement from its input pad to its output label. Side borders take a separate step:
 * region_side_borders works them out from the region and the caller hands them over in the
 * arguments. The later tests call the smaller builders for fit, grade and colour matrix directly,
 * so a failure there narrows down a broken chain.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "editor/filter_region.h"

namespace qv::editor {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sizes are halved, truncated and doubled, so they come out even: with iw = 1922 the width is
// trunc(480.5)*2 = 960, not 961. The numbers are the fields of half_width_region(), printed with
// six decimals.
const std::string kHalfWidthCut =
    "crop=trunc(iw*0.500000/2)*2:trunc(ih*1.000000/2)*2:trunc(iw*0.250000)/2*2:trunc(ih*0.000000)/2*2";
const std::string kWholeCut =
    "crop=trunc(iw*1.000000/2)*2:trunc(ih*1.000000/2)*2:trunc(iw*0.000000)/2*2:trunc(ih*0.000000)/2*2";

// Leaves y at its default, which the expected cut shows as 0.000000.
EditorRegion half_width_region() {
    EditorRegion region;
    region.x = 0.25;
    region.width = 0.5;
    region.height = 1;
    return region;
}

EditorRegion whole_frame() {
    EditorRegion region;
    region.width = 1;
    region.height = 1;
    return region;
}

// Linear easing keeps the expected progress a bare clip() of time, and the default centre (0.5,
// 0.5) is the middle of the frame.
ZoomKey key(double t, double scale, double blur = 0, double x = 0.5, double y = 0.5) {
    return ZoomKey{.t = t, .scale = scale, .x = x, .y = y, .ease = ZoomEase::Linear, .blur = blur};
}

// The text for a cover fit: scale until both sides reach the box, then crop the excess. FFmpeg's
// crop takes the centre when no x and y are given.
std::string cover(int w, int h) {
    return ",scale=" + std::to_string(w) + ":" + std::to_string(h) +
           ":force_original_aspect_ratio=increase,crop=" + std::to_string(w) + ":" + std::to_string(h);
}

// The defaults of 1 are neutral, so a test that sets one value gets only that value's stage.
RegionGrade grade_of(double brightness, double contrast = 1, double saturation = 1) {
    RegionGrade grade;
    grade.brightness = brightness;
    grade.contrast = contrast;
    grade.saturation = saturation;
    return grade;
}

TEST(RegionChain, FixedCoverCutIntoItsBox) {
    // The cut is spelled out here instead of using kHalfWidthCut and cover(), so the helpers'
    // wording is checked against a literal once.
    EXPECT_EQ(build_region_filter_chain(half_width_region(),
                                        {.input = 0, .w = 1080, .h = 960, .duration = 3, .label = "c0"}),
              "[0:v]crop=trunc(iw*0.500000/2)*2:trunc(ih*1.000000/2)*2:trunc(iw*0.250000)/"
              "2*2:trunc(ih*0.000000)/2*2,"
              "scale=1080:960:force_original_aspect_ratio=increase,crop=1080:960,setsar=1[c0];");
}

TEST(RegionChain, RestingZoomTrackKeepsTheFixedCut) {
    auto region = half_width_region();
    // Two keys at scale 1 around the middle move nothing, so the plain cut is expected, without
    // per-frame scaling and without a timestamp reset.
    region.zoom = RegionZoom{.keys = {key(0, 1), key(2, 1)}};  // centre (0.5, 0.5), scale 1
    const RegionChainArgs args{.input = 2, .w = 1080, .h = 960, .duration = 3, .label = "c0_1_0"};
    EXPECT_EQ(build_region_filter_chain(region, args),
              "[2:v]" + kHalfWidthCut + cover(1080, 960) + ",setsar=1[c0_1_0];");
    // Only the flag changes, and only setpts is added: expressions in t count from zero, so a
    // stream that starts later has to be shifted first.
    auto animated = args;
    animated.animated = true;
    EXPECT_EQ(build_region_filter_chain(region, animated),
              "[2:v]setpts=PTS-STARTPTS," + kHalfWidthCut + cover(1080, 960) + ",setsar=1[c0_1_0];");
}

TEST(RegionChain, ZoomTrackCropsTheWindowItShowsAndFollowsTheTrack) {
    auto region = whole_frame();
    region.zoom = RegionZoom{.keys = {key(0, 1), key(1, 2)}};
    // The scale over time: at t = 0.5 it is 1 + 1*0.5 = 1.5, and clip() holds it at 2 after the
    // last key.
    const std::string s = "1.00000+1.00000*clip((t-0.0000)/1.0000,0,1)";
    // The picture is enlarged from at least this width. 480 and 270 are 1.5 times the 320 by 180
    // box, and 270*iw/ih turns the height limit into a width, so one number covers both sides.
    const std::string base = "max(iw,max(480.0,270.0*iw/ih))";
    // The picture grows while the crop window keeps its size. At scale 1.5 the x offset is
    // ow*(0.5*1.5 - 0.5) = 0.25*ow, half of the upper limit ow*(1.5 - 1) = 0.5*ow, so the view
    // stays centred. The outer clip() keeps the window inside the picture for centres near an
    // edge. The 4:4:4 formats have no chroma subsampling, so the window can move by single pixels.
    EXPECT_EQ(build_region_filter_chain(region, {.w = 320, .h = 180, .duration = 1.5, .label = "c0"}),
              "[0:v]setpts=PTS-STARTPTS," + kWholeCut + ",format=yuv444p|yuva444p,scale=w='" + base + "*(" +
                  s + ")':h='" + base + "*(" + s +
                  ")*ih/iw':eval=frame,crop=w='trunc(iw*1.00000000/2)*2':h='trunc(ih*1.00000000/2)*2':" +
                  "x='clip(ow*((0.50000)*(" + s + ")-0.500000-0.000000*(" + s +
                  "))/1.000000,0,ow*(1.000000*(" + s + ")-1.000000)/1.000000)':y='clip(oh*((0.50000)*(" + s +
                  ")-0.500000-0.000000*(" + s + "))/1.000000,0,oh*(1.000000*(" + s +
                  ")-1.000000)/1.000000)'" + cover(320, 180) + ",setsar=1[c0];");
}

TEST(RegionChain, ZoomCropNeedsAPositiveCutAndUsableKeys) {
    auto region = whole_frame();
    // The crop expressions divide by the cut's width, as the 1.000000 divisors in the test above
    // show, so a zero width must fall back to the fixed cut even though the key asks for scale 2.
    region.width = 0;
    region.zoom = RegionZoom{.keys = {key(0, 2)}};
    const std::string chain =
        build_region_filter_chain(region, {.w = 64, .h = 64, .duration = 1, .label = "c0"});
    EXPECT_EQ(chain.find("eval=frame"), std::string::npos) << chain;
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // timestamp reset stays although the zoom crop is dropped.
    EXPECT_EQ(chain.rfind("[0:v]setpts=PTS-STARTPTS,crop=trunc(iw*0.000000/2)*2", 0), 0u) << chain;

    auto unusable = whole_frame();
    // The scale is 1 here; it is the NaN x centre that makes the key unusable.
    unusable.zoom = RegionZoom{.keys = {key(0, 1, 0, kNaN)}};  // active (NaN), but nothing survives cleaning
    const std::string fixed =
        build_region_filter_chain(unusable, {.w = 64, .h = 64, .duration = 1, .label = "c0"});
    EXPECT_EQ(fixed, "[0:v]setpts=PTS-STARTPTS," + kWholeCut + cover(64, 64) + ",setsar=1[c0];");
}

TEST(RegionChain, MotionBlurFrameCountsFollowTheKeysBlur) {
    struct Case {
        double blur;
        std::string frames;  // empty: no motion blur
    };
    // The counts fit 1 + 6*blur, rounded, with blur held to 0..1: 0.1 gives 1.6 and so 2 frames,
    // 0.5 gives 4, and 5 is treated like 1. At 0.05 the result is 1.3, so one frame, and averaging
    // one frame would change nothing. Negative and NaN blur give no blur either.
    const Case cases[] = {{0.05, ""}, {0.1, "2"}, {0.5, "4"}, {1, "7"}, {5, "7"}, {-1, ""}, {kNaN, ""}};
    for (const auto& c : cases) {
        auto region = whole_frame();
        // Blur belongs to the key a move arrives at: set on the key at 1 s, it covers the move
        // from 0 to 1 s.
        region.zoom = RegionZoom{.keys = {key(0, 1), key(1, 2, c.blur)}};
        const std::string chain =
            build_region_filter_chain(region, {.w = 64, .h = 64, .duration = 2, .label = "c0"});
        if (c.frames.empty()) {
            EXPECT_EQ(chain.find("tmix"), std::string::npos) << chain;
            EXPECT_TRUE(chain.ends_with("[c0];")) << chain;
        } else {
            // One copy stays sharp and the other goes through tmix. The overlay is enabled only
            // during the move, so the sharp copy shows outside it. The inner labels extend the
            // caller's label, which keeps them distinct between chains with distinct labels.
            EXPECT_TRUE(
                chain.ends_with(",setsar=1[c0zb];[c0zb]split[c0zba][c0zbb];[c0zbb]tmix=frames=" + c.frames +
                                "[c0zbc];[c0zba][c0zbc]overlay=0:0:format=auto:"
                                "enable='between(t,0.0000,1.0000)'[c0];"))
                << chain;
        }
    }
}

TEST(RegionChain, MovesWithTheSameFrameCountShareOneBlur) {
    auto region = whole_frame();
    // Four moves: two with blur 0.5, one with blur 1, and one of only 0.0005 s, which gets no
    // window in spite of its blur.
    region.zoom =
        RegionZoom{.keys = {key(0, 1), key(1, 2, 0.5), key(2, 1, 0.5), key(3, 2, 1), key(3.0005, 1, 1)}};
    const std::string chain =
        build_region_filter_chain(region, {.w = 64, .h = 64, .duration = 4, .label = "c1"});
    // Skips the base chain; 7 is the length of "[c1zb];". The first match is the end of that
    // chain, since the next use of the label is followed by "split".
    const std::string statements = chain.substr(chain.find("[c1zb];") + 7);
    // Windows with the same frame count are added up in one enable expression. At t = 1 both
    // between() terms are 1, and the sum 2 still counts as on. The first blur's output c1zb1 feeds
    // the second, and only the last one writes c1.
    EXPECT_EQ(
        statements,
        "[c1zb]split[c1zba][c1zbb];[c1zbb]tmix=frames=4[c1zbc];[c1zba][c1zbc]overlay=0:0:format=auto:"
        "enable='between(t,0.0000,1.0000)+between(t,1.0000,2.0000)'[c1zb1];"
        "[c1zb1]split[c1zb1a][c1zb1b];[c1zb1b]tmix=frames=7[c1zb1c];[c1zb1a][c1zb1c]overlay=0:0:format=auto:"
        "enable='between(t,2.0000,3.0000)'[c1];");
}

TEST(RegionChain, DetachedSlidePadsWithTransparencyAndLeavesFadesToItsPlacement) {
    auto region = whole_frame();
    region.detached = true;
    RegionTransition slide;
    slide.in_kind = TransitionKind::FadeSlide;
    slide.in_direction = TransitionDirection::Right;
    slide.in_easing = TransitionEasing::Linear;
    region.transition = slide;
    // The canvas is twice as wide, with the picture in its right half. The window starts at x =
    // 400 - 400 = 0 on empty canvas, stands at 200 after 0.25 s and reaches the picture at 400
    // after 0.5 s. A detached region gets transparent padding and no fade in this chain.
    const std::string chain = build_region_filter_chain(
        region, {.w = 400, .h = 300, .transparent = true, .duration = 4, .label = "d0_0"});
    EXPECT_EQ(chain, "[0:v]setpts=PTS-STARTPTS," + kWholeCut + cover(400, 300) +
                         ",format=rgba,pad=800:300:400:0:color=0x00000000,crop=400:300:"
                         "x='400-((1-clip((t-0.0000)/0.5000,0,1)))*400':y='0-(0)*300',setsar=1[d0_0];");

    // Attached, the same kind pads with black and writes its own fade. Here the picture is in the
    // upper half, and the window moves from y = 300 to y = 0.
    region.detached = false;
    slide.in_direction = TransitionDirection::Up;
    region.transition = slide;
    EXPECT_EQ(build_region_filter_chain(region, {.w = 400, .h = 300, .duration = 4, .label = "c0"}),
              "[0:v]setpts=PTS-STARTPTS," + kWholeCut + cover(400, 300) +
                  ",pad=400:600:0:0:color=black,crop=400:300:x='0-(0)*400':y='0-(-(1-clip((t-0.0000)/"
                  "0.5000,0,1)))*300'"
                  ",fade=t=in:st=0.0000:d=0.5000,setsar=1[c0];");
}

TEST(RegionChain, ZoomTransitionGrowsThePictureAndCropsItBack) {
    auto region = whole_frame();
    RegionTransition zoom;
    zoom.out_kind = TransitionKind::Zoom;
    zoom.out_easing = TransitionEasing::Linear;
    region.transition = zoom;
    // The exit starts at 4 - 0.5 = 3.5 s. At 3.75 s the factor is 1.075, so the height is
    // ceil(107.5) = 108 and is cropped back to 100. max() and ceil() keep the picture from being
    // smaller than the crop, which would make FFmpeg fail.
    const std::string z = "1+0.1500*clip((t-3.5000)/0.5000,0,1)";
    EXPECT_EQ(build_region_filter_chain(region, {.w = 200, .h = 100, .duration = 4, .label = "c0"}),
              "[0:v]setpts=PTS-STARTPTS," + kWholeCut + cover(200, 100) + ",scale=w='max(200,ceil(200*(" + z +
                  ")))':h='max(100,ceil(100*(" + z + ")))':eval=frame,crop=200:100,setsar=1[c0];");
}

TEST(RegionChain, GradeBlurFlipsAndBordersComeInOrder) {
    auto region = whole_frame();
    region.grade = grade_of(1.5);
    region.blur = 0.1;
    region.flip_x = true;
    region.flip_y = true;
    region.out_border_width_top = 8;
    region.out_border_color_top = 0xff0000;
    region.out_border_width_left = 2.5;  // rounds to 3, in outBorderColor
    region.out_border_color = 0x00ff00;
    // Borders are drawn after the flips, so the top border stays at the top of a flipped picture
    // and its colour is left ungraded and unblurred. Sigma is 150 times the blur: 0.1 gives 15.
    // With nothing depending on time, no setpts is written.
    EXPECT_EQ(
        build_region_filter_chain(region, {.input = 1,
                                           .w = 64,
                                           .h = 48,
                                           .duration = 2,
                                           .label = "c0",
                                           .borders = region_side_borders(region)}),
        "[1:v]" + kWholeCut + cover(64, 48) +
            ",colorchannelmixer=rr=1.50000:gg=1.50000:bb=1.50000,gblur=sigma=15.000,hflip,vflip,setsar=1"
            ",drawbox=x=0:y=0:w=iw:h=8:t=fill:color=0xff0000,drawbox=x=0:y=0:w=3:h=ih:t=fill:color=0x00ff00["
            "c0];");
}

TEST(RegionChain, CornerMaskInExtraReplacesSideBordersAndSetsar) {
    auto region = whole_frame();
    region.out_border_width_top = 8;
    const std::string mask = ",format=rgba,geq=a='1'";
    // Borders are passed in, yet no drawbox appears: a non-empty extra takes the place of both the
    // borders and setsar, and goes in unchanged before the label.
    EXPECT_EQ(build_region_filter_chain(region, {.w = 64,
                                                 .h = 48,
                                                 .transparent = true,
                                                 .duration = 2,
                                                 .label = "d0_0",
                                                 .extra = mask,
                                                 .borders = region_side_borders(region)}),
              "[0:v]" + kWholeCut + cover(64, 48) + mask + "[d0_0];");
}

TEST(RegionChain, OwnVideoIsTrimmedOrPaddedToItsLength) {
    // Padding by the full length and then trimming handles both cases: a 1 s source becomes 3.5 s
    // and is cut to 2.5, a 10 s source is simply cut. The second setpts restarts the clock after
    // the trim.
    EXPECT_EQ(build_region_filter_chain(whole_frame(), {.input = 3,
                                                        .w = 64,
                                                        .h = 48,
                                                        .video_duration = 2.5,
                                                        .duration = 2.5,
                                                        .label = "c0",
                                                        .own_video = true}),
              "[3:v]setpts=PTS-STARTPTS,tpad=stop_duration=2.500:color=black,trim=duration=2.500,setpts=PTS-"
              "STARTPTS," +
                  kWholeCut + cover(64, 48) + ",setsar=1[c0];");
    // A video_duration of 0 switches off padding, trimming and both timestamp resets, even with
    // own_video set.
    EXPECT_EQ(build_region_filter_chain(whole_frame(), {.input = 3,
                                                        .w = 64,
                                                        .h = 48,
                                                        .video_duration = 0,
                                                        .duration = 2.5,
                                                        .label = "c0",
                                                        .own_video = true}),
              "[3:v]" + kWholeCut + cover(64, 48) + ",setsar=1[c0];");
}

TEST(RegionChain, BlurredBackgroundFillsAroundAFittedPicture) {
    auto region = whole_frame();
    region.crop_blur = 0.0002;  // sigma 0.03: nothing to see
    region.object_fit = ObjectFit::Contain;
    EXPECT_EQ(
        build_region_filter_chain(region, {.w = 64, .h = 48, .duration = 2, .label = "c0"}),
        "[0:v]" + kWholeCut +
            ",scale=64:48:force_original_aspect_ratio=decrease,pad=64:48:(ow-iw)/2:(oh-ih)/2:color=black"
            ",setsar=1[c0];");
    // Now sigma is 75, and the input is read twice: once covering the box and blurred, once fitted
    // with transparent bars so the background shows through. The grade goes on both layers so
    // their colours match, while the border is drawn once, after the overlay, along the edge of
    // the box.
    region.crop_blur = 0.5;
    region.grade = grade_of(0.5);
    region.out_border_width_bottom = 4;
    region.out_border_color_bottom = 0xabcdef;
    EXPECT_EQ(
        build_region_filter_chain(
            region, {.w = 64, .h = 48, .duration = 2, .label = "c0", .borders = region_side_borders(region)}),
        "[0:v]" + kWholeCut + cover(64, 48) +
            ",colorchannelmixer=rr=0.50000:gg=0.50000:bb=0.50000,gblur=sigma=75.000,setsar=1[c0_bg];[0:v]" +
            kWholeCut +
            ",format=rgba,scale=64:48:force_original_aspect_ratio=decrease,pad=64:48:(ow-iw)/2:(oh-ih)/2:"
            "color=0x00000000,colorchannelmixer=rr=0.50000:gg=0.50000:bb=0.50000,setsar=1[c0_fg];"
            "[c0_bg][c0_fg]overlay=0:0,drawbox=x=0:y=ih-4:w=iw:h=4:t=fill:color=0xabcdef[c0];");
}

TEST(RegionSideBorders, EachSideFallsBackToTheUniformBorder) {
    EditorRegion region;
    EXPECT_EQ(region_side_borders(region), std::nullopt);
    region.out_border_width = 0.4;  // rounds to 0
    EXPECT_EQ(region_side_borders(region), std::nullopt);
    region.out_border_width = 2.5;
    region.out_border_color = 0x112233;
    // A side's own width replaces the uniform one even when it is unusable: -5 and NaN become 0
    // and do not fall back to 3. Width and colour fall back separately, so the left side has its
    // own red with the uniform width.
    region.out_border_width_right = -5;
    region.out_border_width_bottom = kNaN;
    region.out_border_color_left = 0xff0000;
    const auto borders = region_side_borders(region);
    // Must be ASSERT, not EXPECT: it ends the test when there is no value, and the lines below
    // dereference the optional.
    ASSERT_TRUE(borders);
    EXPECT_EQ(borders->top, (SideBorders::Side{3, 0x112233}));
    EXPECT_EQ(borders->right, (SideBorders::Side{0, 0x112233}));
    EXPECT_EQ(borders->bottom, (SideBorders::Side{0, 0x112233}));
    EXPECT_EQ(borders->left, (SideBorders::Side{3, 0xff0000}));
}

// No fit given means Cover. The last argument, transparency, changes only Contain, the one mode
// that leaves bars: a square source in the 10 by 20 box becomes 10 by 10 with bars of (20 - 10)/2
// = 5 above and below. Fill stretches, so it needs neither crop nor pad.
TEST(FitFilter, CoverContainAndFill) {
    EXPECT_EQ(fit_filter(std::nullopt, 10, 20, false),
              ",scale=10:20:force_original_aspect_ratio=increase,crop=10:20");
    EXPECT_EQ(fit_filter(ObjectFit::Cover, 10, 20, true),
              ",scale=10:20:force_original_aspect_ratio=increase,crop=10:20");
    EXPECT_EQ(fit_filter(ObjectFit::Contain, 10, 20, false),
              ",scale=10:20:force_original_aspect_ratio=decrease,pad=10:20:(ow-iw)/2:(oh-ih)/2:color=black");
    EXPECT_EQ(fit_filter(ObjectFit::Contain, 10, 20, true),
              ",format=rgba,scale=10:20:force_original_aspect_ratio=decrease,pad=10:20:(ow-iw)/2:(oh-ih)/2:"
              "color=0x00000000");
    EXPECT_EQ(fit_filter(ObjectFit::Fill, 10, 20, true), ",scale=10:20");
}

// Neutral is 1 for brightness, contrast and saturation, and 0 for hue, sepia and invert; the
// tolerance applies on both sides, as the negative invert shows.
TEST(Grade, NeutralWithinAThousandthWritesNothing) {
    EXPECT_EQ(grade_filters(RegionGrade{}), "");
    EXPECT_EQ(grade_filters(grade_of(1.0005)), "");
    RegionGrade tiny;
    tiny.hue = 0.0005;
    tiny.sepia = 0.0009;
    tiny.invert = -0.0009;
    EXPECT_EQ(grade_filters(tiny), "");
    EXPECT_EQ(grade_filters(grade_of(kNaN)), "");  // not neutral, but no stage takes a NaN
}

TEST(Grade, EachStageAsItsFilter) {
    struct Case {
        RegionGrade grade;
        std::string text;
    };
    RegionGrade sepia;
    sepia.sepia = 1;
    // Full invert gives maxval - val. A partial amount has the slope 1 - 2*invert, so 0.2 gives
    // the 0.6 expected in StagesKeepTheirOrder.
    RegionGrade invert;
    invert.invert = 1;
    // At 180 degrees the cosine is -1 and the sine 0, so rr = 0.213 - 0.787 = -0.574 and rg =
    // 0.715 + 0.715 = 1.43. Each row still adds up to 1, which leaves greys unchanged.
    RegionGrade hue;
    hue.hue = 180;
    // Contrast 2 has the offset (1 - 2)/2 = -0.5, so middle grey stays put: 0.5*2 - 0.5 = 0.5.
    // Saturation 0 gives three equal rows of luma weights, hence grey; at 2, rr = 0.213 + 0.787*2
    // = 1.787. A brightness of -1 is raised to 0.
    const Case cases[] = {
        {grade_of(1.5), ",colorchannelmixer=rr=1.50000:gg=1.50000:bb=1.50000"},
        {grade_of(2), ",colorchannelmixer=rr=2.00000:gg=2.00000:bb=2.00000"},
        {grade_of(-1), ",colorchannelmixer=rr=0.00000:gg=0.00000:bb=0.00000"},
        {grade_of(1, 2),
         ",lutrgb=r='clip(val*2.00000+(-0.50000)*maxval,0,maxval)':g='clip(val*2.00000+(-0.50000)*maxval,0,"
         "maxval)'"
         ":b='clip(val*2.00000+(-0.50000)*maxval,0,maxval)'"},
        {grade_of(1, 1, 0),
         ",colorchannelmixer=rr=0.21300:rg=0.71500:rb=0.07200:gr=0.21300:gg=0.71500:gb=0.07200:br=0.21300:bg="
         "0.71500"
         ":bb=0.07200"},
        {grade_of(1, 1, 2),
         ",colorchannelmixer=rr=1.78700:rg=-0.71500:rb=-0.07200:gr=-0.21300:gg=1.28500:gb=-0.07200:br=-0."
         "21300"
         ":bg=-0.71500:bb=1.92800"},
        {hue,
         ",colorchannelmixer=rr=-0.57400:rg=1.43000:rb=0.14400:gr=0.42600:gg=0.43000:gb=0.14400:br=0.42600"
         ":bg=1.43000:bb=-0.85600"},
        {sepia,
         ",colorchannelmixer=rr=0.39300:rg=0.76900:rb=0.18900:gr=0.34900:gg=0.68600:gb=0.16800:br=0.27200"
         ":bg=0.53400:bb=0.13100"},
        {invert,
         ",lutrgb=r='clip(val*(-1.00000)+1.00000*maxval,0,maxval)':g='clip(val*(-1.00000)+1.00000*maxval,0,"
         "maxval)'"
         ":b='clip(val*(-1.00000)+1.00000*maxval,0,maxval)'"},
    };
    for (const auto& c : cases) EXPECT_EQ(grade_filters(c.grade), c.text) << c.text;
}

// colorchannelmixer takes coefficients from -2 to 2, so a larger gain is written as two equal
// stages of its square root: 3 becomes 1.73205 twice. Two stages reach at most 2*2 = 4, which is
// why larger values count as 4. Saturation splits the same way because applying s twice gives s
// squared.
TEST(Grade, StrongBrightnessAndSaturationSplitIntoTwoStagesTheMixerAccepts) {
    const std::string doubled = ",colorchannelmixer=rr=2.00000:gg=2.00000:bb=2.00000";
    EXPECT_EQ(grade_filters(grade_of(5)), doubled + doubled);  // 5 counts as 4
    EXPECT_EQ(grade_filters(grade_of(4)), doubled + doubled);
    const std::string root3 = ",colorchannelmixer=rr=1.73205:gg=1.73205:bb=1.73205";
    EXPECT_EQ(grade_filters(grade_of(3)), root3 + root3);
    const std::string saturate2 =
        ",colorchannelmixer=rr=1.78700:rg=-0.71500:rb=-0.07200:gr=-0.21300:gg=1.28500:gb=-0.07200:br=-0.21300"
        ":bg=-0.71500:bb=1.92800";
    EXPECT_EQ(grade_filters(grade_of(1, 1, 4)), saturate2 + saturate2);
    EXPECT_EQ(grade_filters(grade_of(1, 1, 9)), saturate2 + saturate2);
    // 2.1 would need a blue gain of 2.02
    const std::string split = grade_filters(grade_of(1, 1, 2.1));
    // One stage would need bb = 0.072 + 0.928*2.1 = 2.02. Each half uses about 1.449 instead,
    // which gives a bb near 1.417.
    EXPECT_EQ(split.find("bb=2.0"), std::string::npos) << split;
    // Equal halves show that the text is one stage written twice.
    EXPECT_EQ(split.substr(0, split.size() / 2), split.substr(split.size() / 2)) << split;
}

TEST(Grade, StagesKeepTheirOrder) {
    RegionGrade grade{
        .brightness = 1.5, .contrast = 1.2, .saturation = 0.5, .hue = 10, .sepia = 0.3, .invert = 0.2};
    const std::string text = grade_filters(grade);
    // One mark per stage, worked out from the grade above: saturation 0.5 gives rr = 0.213 +
    // 0.787*0.5 = 0.6065, and sepia 0.3 gives 1 - 0.3*0.607 = 0.8179. The order matters because
    // these operations do not commute.
    const std::vector<std::string> marks{"rr=1.50000:gg", "val*1.20000", "rr=0.60650",
                                         "rr=0.95106",    "rr=0.81790",  "val*(0.60000)"};
    std::size_t last = 0;
    for (const auto& mark : marks) {
        const std::size_t at = text.find(mark);
        // Stops at the first missing mark; otherwise npos would be stored in last and the marks
        // after it would fail too.
        ASSERT_NE(at, std::string::npos) << mark << " in " << text;
        EXPECT_GE(at, last) << mark;
        last = at;
    }
}

// The identity is written out in full, so leaving out neutral stages is up to the caller, not this
// function.
TEST(ColourMatrix, NineCoefficientsWithFiveDecimals) {
    EXPECT_EQ(
        colour_matrix_filter({1, 0, 0, 0, 1, 0, 0, 0, 1}),
        ",colorchannelmixer=rr=1.00000:rg=0.00000:rb=0.00000:gr=0.00000:gg=1.00000:gb=0.00000:br=0.00000"
        ":bg=0.00000:bb=1.00000");
}

}  // namespace
}  // namespace qv::editor
