/*
 * Checks the ffmpeg text made from a region's entry and exit transitions. Durations are limited
 * first, and the fade, zoom and slide texts show those limited lengths placed on the timeline: the
 * entry begins at the start time, the exit ends at start plus life. The zoom and slide texts are
 * then wrapped into overlay positions. Expected strings are compared whole, so a change in
 * decimals, brackets or term order fails here.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "editor/filter_transition.h"

namespace qv::editor {
namespace {

enum class Side { In, Out };

// A transition that animates one side only.
RegionTransition one_side(Side side, TransitionKind kind, double seconds,
                          TransitionEasing easing = TransitionEasing::Linear) {
    // Each conditional yields the field itself, not a copy, so the assignment writes to the chosen
    // side. The other side keeps its defaults.
    RegionTransition transition;
    (side == Side::In ? transition.in_kind : transition.out_kind) = kind;
    (side == Side::In ? transition.in_duration : transition.out_duration) = seconds;
    (side == Side::In ? transition.in_easing : transition.out_easing) = easing;
    return transition;
}

RegionTransition entry(TransitionKind kind, double seconds,
                       TransitionEasing easing = TransitionEasing::Linear) {
    return one_side(Side::In, kind, seconds, easing);
}

// Shares its name with the C library's exit; calls in this namespace find this one first.
RegionTransition exit(TransitionKind kind, double seconds) {
    return one_side(Side::Out, kind, seconds);
}

TEST(TransitionDurations, StayWithinNinetyPercentOfTheLife) {
    auto both = entry(TransitionKind::Fade, 2);
    both.out_kind = TransitionKind::Slide;
    both.out_duration = 0.01;
    // The entry asks for 2 s of a 1 s life and gets 0.9. The exit asks for 0.01 s and is raised to
    // the floor of 0.05.
    EXPECT_DOUBLE_EQ(transition_durations(both, 1).in, 0.9);
    EXPECT_DOUBLE_EQ(transition_durations(both, 1).out, 0.05);
    // a very short life still leaves 0.05 s to each side
    both.out_duration = 3;
    // Ninety percent of 0.01 is 0.009, below the floor, so the floor wins over the share of the
    // life.
    EXPECT_DOUBLE_EQ(transition_durations(both, 0.01).in, 0.05);
    EXPECT_DOUBLE_EQ(transition_durations(both, 0.01).out, 0.05);
    EXPECT_DOUBLE_EQ(transition_durations(both, std::numeric_limits<double>::quiet_NaN()).in, 0.05);
    // a side of kind none, or with a duration that is not a number, lasts 0
    EXPECT_EQ(transition_durations(entry(TransitionKind::None, 1), 4).in, 0);
    EXPECT_EQ(
        transition_durations(entry(TransitionKind::Fade, std::numeric_limits<double>::infinity()), 4).in, 0);
    EXPECT_EQ(
        transition_durations(entry(TransitionKind::Fade, std::numeric_limits<double>::quiet_NaN()), 4).in, 0);
}

TEST(TransitionFades, WriteEachFadingSideWithFourDecimals) {
    EXPECT_EQ(transition_fade_filters(entry(TransitionKind::Fade, 2), false, 0, 1),
              ",fade=t=in:st=0.0000:d=0.9000");
    // Start 3 and life 4 end at 7, so a fade-out of 0.5 s begins at 6.5. The leading comma lets
    // the text be appended to a chain that already has a filter.
    EXPECT_EQ(transition_fade_filters(exit(TransitionKind::Fade, 0.5), false, 3, 4),
              ",fade=t=out:st=6.5000:d=0.5000");
    auto both = entry(TransitionKind::FadeZoom, 0.25);
    both.out_kind = TransitionKind::FadeSlide;
    both.out_duration = 0.5;
    // With alpha=1 ffmpeg fades the transparency and leaves the colours, so what lies below shows
    // through instead of black.
    EXPECT_EQ(transition_fade_filters(both, true, 3, 4),
              ",fade=t=in:st=3.0000:d=0.2500:alpha=1,fade=t=out:st=6.5000:d=0.5000:alpha=1");
    // zooms and slides alone do not fade; a side of kind none writes nothing
    EXPECT_EQ(transition_fade_filters(entry(TransitionKind::Zoom, 1), false, 0, 4), "");
    EXPECT_EQ(transition_fade_filters(entry(TransitionKind::Slide, 1), false, 0, 4), "");
    EXPECT_EQ(transition_fade_filters(RegionTransition{}, true, 0, 4), "");
}

TEST(TransitionZoom, FallsFromTheEntryZoomAndRisesToTheExitZoom) {
    auto zoom_in = entry(TransitionKind::Zoom, 0.5);
    // The number before the ramp is the zoom beyond 1: a factor of 1.15 gives 0.1500. The ramp
    // runs from 1 down to 0, so the entry settles at exactly 1.
    EXPECT_EQ(transition_zoom_factor(zoom_in, 0, 4), "1+0.1500*(1-clip((t-0.0000)/0.5000,0,1))");
    zoom_in.in_zoom = 1.0005;
    // An excess of 0.0005 is too small to count, and the result is no factor at all rather than
    // one of about 1.
    EXPECT_EQ(transition_zoom_factor(zoom_in, 0, 4), std::nullopt);
    zoom_in.in_zoom = 5;  // counts as 3
    EXPECT_EQ(transition_zoom_factor(zoom_in, 0, 4), "1+2.0000*(1-clip((t-0.0000)/0.5000,0,1))");

    auto both = entry(TransitionKind::FadeZoom, 0.5, TransitionEasing::Out);
    both.out_kind = TransitionKind::Zoom;
    both.out_duration = 1;
    both.out_zoom = 1.5;
    both.out_easing = TransitionEasing::InOut;
    // Both sides add to the same 1. The life runs from 2 to 6, so the 1 s exit starts at 5. The
    // smooth easing p × p × (3 − 2p) repeats the whole clip text for each p.
    EXPECT_EQ(transition_zoom_factor(both, 2, 4),
              "1+0.1500*(1-(1-pow(1-clip((t-2.0000)/0.5000,0,1),3)))"
              "+0.5000*(clip((t-5.0000)/1.0000,0,1)*clip((t-5.0000)/1.0000,0,1)*(3-2*clip((t-5.0000)/"
              "1.0000,0,1)))");
    EXPECT_EQ(transition_zoom_factor(entry(TransitionKind::Fade, 0.5), 0, 4), std::nullopt);
    EXPECT_EQ(transition_zoom_factor(RegionTransition{}, 0, 4), std::nullopt);
}

TEST(TransitionSlide, TermsGoToTheirSideWithTheirSign) {
    auto slide = entry(TransitionKind::Slide, 0.5, TransitionEasing::InOut);
    slide.out_kind = TransitionKind::FadeSlide;
    slide.out_duration = 0.5;
    slide.out_easing = TransitionEasing::Linear;
    slide.out_direction = TransitionDirection::Right;
    const auto offsets = transition_slide_offsets(slide, 0, 4);
    ASSERT_TRUE(offsets);
    const std::string in = "clip((t-0.0000)/0.5000,0,1)";
    // The entry term goes from −1 to 0, one box width from the left to its place; the exit term
    // goes from 0 to +1, out to the right.
    EXPECT_EQ(offsets->x, "-(1-(" + in + "*" + in + "*(3-2*" + in + ")))+clip((t-3.5000)/0.5000,0,1)");
    EXPECT_EQ(offsets->y, "0");
    EXPECT_TRUE(offsets->left);
    EXPECT_TRUE(offsets->right);
    EXPECT_FALSE(offsets->up);
    EXPECT_FALSE(offsets->down);

    auto vertical = entry(TransitionKind::Slide, 0.5);
    vertical.in_direction = TransitionDirection::Down;
    vertical.out_kind = TransitionKind::Slide;
    vertical.out_direction = TransitionDirection::Up;
    vertical.out_duration = 0.5;
    vertical.out_easing = TransitionEasing::Linear;
    const auto moves = transition_slide_offsets(vertical, 1, 2);
    ASSERT_TRUE(moves);
    EXPECT_EQ(moves->x, "0");
    // The terms are joined by a plus and carry their own sign, hence the "+-" before the upward
    // exit.
    EXPECT_EQ(moves->y, "(1-clip((t-1.0000)/0.5000,0,1))+-clip((t-2.5000)/0.5000,0,1)");
    // The flags name the directions in use, whichever side they come from.
    EXPECT_TRUE(moves->down && moves->up && !moves->left && !moves->right);

    EXPECT_FALSE(transition_slide_offsets(entry(TransitionKind::Fade, 0.5), 0, 4));
    EXPECT_FALSE(transition_slide_offsets(RegionTransition{}, 0, 4));
}

TEST(OverlayPositions, QuoteThePositionWithItsZoomAndSlide) {
    EXPECT_EQ(overlay_position_expr(100, 50, std::nullopt, std::nullopt), "'100'");
    // The first form knows the unzoomed size: at zoom 1.2 a size of 50 grows by 10, and moving
    // back by half, 5, keeps the centre still. The quotes keep the commas inside clip from ending
    // the filter.
    EXPECT_EQ(overlay_position_expr(100, 50, "Z", "S"), "'100-(50*((Z)-1))/2+(S)*50'");
    EXPECT_EQ(overlay_position_expr(-4, 50, std::nullopt, "S"), "'-4+(S)*50'");
    // Here w is the size already zoomed, with 8 px that do not scale. For w = 68 and zoom 1.2, 60
    // − 60 / 1.2 = 10, so the layer also moves back by 5.
    EXPECT_EQ(layer_position_expr(100, "w", 8, 50, "Z", "S"), "'100-((w-8)-((w-8)/(Z)))/2+(S)*50'");
    EXPECT_EQ(layer_position_expr(7, "h", 0, 30, "Z", std::nullopt), "'7-((h-0)-((h-0)/(Z)))/2'");
}

TEST(OverlayPositions, AssetsThatNeitherZoomNorSlideArePlainIntegers) {
    using Positions = std::pair<std::string, std::string>;
    EXPECT_EQ(asset_overlay_positions(std::nullopt, 2, 5, 100, 50, 10, 20, 4), (Positions{"10", "20"}));
    EXPECT_EQ(asset_overlay_positions(entry(TransitionKind::Fade, 0.5), 2, 5, 100, 50, 10, 20, 4),
              (Positions{"10", "20"}));
    const std::string zoom = "1+0.1500*(1-clip((t-2.0000)/0.5000,0,1))";
    // The last argument counts on both edges, so 4 becomes the 8 taken off w and h.
    EXPECT_EQ(asset_overlay_positions(entry(TransitionKind::Zoom, 0.5), 2, 5, 100, 50, 10, 20, 4),
              (Positions{"'10-((w-8)-((w-8)/(" + zoom + ")))/2'", "'20-((h-8)-((h-8)/(" + zoom + ")))/2'"}));
    const auto slid = asset_overlay_positions(entry(TransitionKind::Slide, 0.5), 2, 5, 100, 50, 10, 20, 0);
    // The horizontal slide is scaled by the width, 100, the vertical by the height, 50; an axis
    // without movement keeps its zero term.
    EXPECT_EQ(slid, (Positions{"'10+(-(1-clip((t-2.0000)/0.5000,0,1)))*100'", "'20+(0)*50'"}));
    // the life is at least 0.05 s, even for an asset that ends before it starts
    const auto backwards =
        asset_overlay_positions(entry(TransitionKind::Slide, 0.5), 2, 1, 100, 50, 10, 20, 0);
    // Ninety percent of that life is 0.045 s, which the floor for a side raises to 0.05.
    EXPECT_EQ(backwards.first, "'10+(-(1-clip((t-2.0000)/0.0500,0,1)))*100'");
}

}  // namespace
}  // namespace qv::editor
