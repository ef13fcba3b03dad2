/*
 * Checks three helpers of the editor against tables of known answers: sharing pixels out by
 * weight, the progress curves of transitions and zooms, and reading colours from text. The tests
 * share no state and need no order among them. Doubtful input, such as NaN, a progress outside 0
 * to 1 or text that is no colour, has a fixed answer here rather than an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "editor/asset.h"
#include "editor/job.h"
#include "editor/motion.h"

namespace qv::editor {
namespace {

TEST(EvenPixelShares, SharesInEvenPixelsAndHandsTheRestToTheLargestRemainders) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> weights;
        int total;
        std::vector<int> shares;
    };
    const Case cases[] = {
        {{1, 1, 1}, 1000, {334, 334, 332}},  // equal remainders keep list order
        {{1, 2}, 1080, {360, 720}},
        {{0, 1}, 100, {50, 50}},  // 0, −1, NaN and infinity count as 1
        {{-1, 1}, 100, {50, 50}},
        {{nan, inf, 1}, 90, {30, 30, 30}},
        {{1, 1, 2}, 1002, {250, 250, 502}},  // the largest remainder wins wherever it stands
        {{1, 1, 1}, 1001, {334, 334, 332}},  // an odd pixel stays unshared
        {{1}, 1080, {1080}},
        {{1, 1}, 0, {0, 0}},
        {{}, 1080, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(even_pixel_shares(c.weights, c.total), c.shares) << c.total;
}

TEST(Curves, MatchTheirFormulasAndClampProgress) {
    EXPECT_DOUBLE_EQ(easing_value(TransitionEasing::Linear, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(easing_value(TransitionEasing::Out, 0.5), 0.875);
    // The in-out curve fits 3t² − 2t³: at 0.25 that is 0.1875 − 0.03125.
    EXPECT_DOUBLE_EQ(easing_value(TransitionEasing::InOut, 0.25), 0.15625);
    EXPECT_DOUBLE_EQ(easing_value(TransitionEasing::InOut, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(zoom_ease_value(ZoomEase::Linear, 0.75), 0.75);
    EXPECT_DOUBLE_EQ(zoom_ease_value(ZoomEase::In, 0.5), 0.125);
    EXPECT_DOUBLE_EQ(zoom_ease_value(ZoomEase::Out, 0.5), 0.875);
    EXPECT_DOUBLE_EQ(zoom_ease_value(ZoomEase::InOut, 0.75), 0.84375);
    // hold keeps the earlier key's value until the move's end, then jumps
    EXPECT_DOUBLE_EQ(zoom_ease_value(ZoomEase::Hold, 0.999), 0.0);
    EXPECT_DOUBLE_EQ(zoom_ease_value(ZoomEase::Hold, 1.0), 1.0);
    for (auto ease : {ZoomEase::Linear, ZoomEase::In, ZoomEase::Out, ZoomEase::InOut, ZoomEase::Hold}) {
        EXPECT_DOUBLE_EQ(zoom_ease_value(ease, -1), 0.0);
        EXPECT_DOUBLE_EQ(zoom_ease_value(ease, 7), 1.0);
        // NaN compares false with everything, so a clamp has to treat it on purpose; the answer is
        // the start of the move.
        EXPECT_DOUBLE_EQ(zoom_ease_value(ease, std::numeric_limits<double>::quiet_NaN()), 0.0);
    }
}

TEST(ColourText, ReadsThreeHexPairsAfterTheHashes) {
    struct Case {
        const char* text;
        std::uint32_t colour;
    };
    // Length counts characters, not bytes: é takes two bytes in UTF-8, yet "é12345" splits into
    // é1, 23 and 45, which gives 0x002345.
    const Case cases[] = {
        {"#FF8000", 0xFF8000}, {"#ff8000cc", 0xFF8000},                         // an alpha pair is ignored
        {"00ff00", 0x00FF00},  {"##0000ff", 0x0000FF},  {"#zz1234", 0x001234},  // a bad pair is 0
        {"#12345", 0x000000},  {"", 0x000000},          {"red", 0x000000},
        {"#", 0x000000},       {"#é12345", 0x002345},  // six characters, the first pair not hexadecimal
        {"#ééééé", 0x000000},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_colour_text(c.text), c.colour) << c.text;
}

}  // namespace
}  // namespace qv::editor
