/*
 * Checks how a region's zoom keys become movement. Keys are cleaned first: broken ones dropped,
 * times clamped, the rest sorted. The cleaned track is then read in two ways that have to agree,
 * as an ffmpeg expression over t and as a value at a given time. Further tests cover when a track
 * counts as active at all and which part of the frame its views need.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "editor/filter_zoom.h"

namespace qv::editor {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The centre defaults to the middle of the frame and the blur to none, so a call names just what
// its case is about.
ZoomKey key(double t, double scale, ZoomEase ease = ZoomEase::Linear, double x = 0.5, double y = 0.5) {
    return ZoomKey{.t = t, .scale = scale, .x = x, .y = y, .ease = ease, .blur = 0};
}

EditorRegion whole_frame_with(std::vector<ZoomKey> keys) {
    EditorRegion region;
    region.width = 1;
    region.height = 1;
    region.zoom = RegionZoom{.keys = std::move(keys)};
    return region;
}

TEST(ZoomKeys, CleaningDropsBrokenKeysClampsTimesAndSortsStably) {
    // Three of the eight keys go, for a NaN scale, a NaN x and an infinite time. The infinite time
    // is dropped, not clamped like 9.
    const std::vector<ZoomKey> keys{key(2, 1),
                                    key(0, 2),
                                    key(1, 1.5),
                                    key(-1, 3),
                                    key(9, 4),
                                    key(1, kNaN),
                                    key(1, 5, ZoomEase::Linear, kNaN),
                                    key(std::numeric_limits<double>::infinity(), 1)};
    const auto cleaned = clean_zoom_keys(keys, 5);
    std::vector<std::pair<double, double>> times_and_scales;
    for (const auto& k : cleaned) times_and_scales.emplace_back(k.t, k.scale);
    // t −1 becomes 0 and keeps its place behind the key already at 0; t 9 becomes the duration
    EXPECT_EQ(times_and_scales,
              (std::vector<std::pair<double, double>>{{0, 2}, {0, 3}, {1, 1.5}, {2, 1}, {5, 4}}));
    // blur is not checked
    auto blurred = key(1, 2);
    blurred.blur = kNaN;
    EXPECT_EQ(clean_zoom_keys(std::vector{blurred}, 5).size(), 1u);
    // A negative duration counts as 0, so the key moves to 0 instead of to −1.
    EXPECT_EQ(clean_zoom_keys(std::vector{key(3, 2)}, -1).front().t, 0);
}

TEST(ZoomTracks, TextsAddEachMoveEasedByTheKeyItMovesInto) {
    struct Case {
        std::vector<ZoomKey> keys;
        ZoomField field;
        std::string text;
    };
    const std::string p = "clip((t-0.0000)/2.0000,0,1)";
    // A track is its first value plus one term for each move, the change times an eased progress:
    // x from 0.5 to 0.25 to 0.75 writes −0.25 and +0.5. A gap of 0.0005 s becomes a step instead
    // of a ramp, and a change of 0.000001, which five decimals would print as zero, writes no
    // term.
    const Case cases[] = {
        {{key(0, 1), key(0.0005, 2)}, ZoomField::Scale, "1.00000+1.00000*gte(t,0.0005)"},
        {{key(0, 1), key(1, 1.000001)}, ZoomField::Scale, "1.00000"},
        {{key(0, 1), key(2, 2)}, ZoomField::Scale, "1.00000+1.00000*" + p},
        {{key(0, 1), key(2, 3, ZoomEase::In)},
         ZoomField::Scale,
         "1.00000+2.00000*(" + p + "*" + p + "*" + p + ")"},
        {{key(0, 1), key(2, 2, ZoomEase::Out)}, ZoomField::Scale, "1.00000+1.00000*(1-pow(1-" + p + ",3))"},
        {{key(0, 1), key(2, 2, ZoomEase::InOut)},
         ZoomField::Scale,
         "1.00000+1.00000*(" + p + "*" + p + "*(3-2*" + p + "))"},
        {{key(0, 1), key(2, 2, ZoomEase::Hold)}, ZoomField::Scale, "1.00000+1.00000*gte(" + p + ",1)"},
        {{key(0, 2, ZoomEase::Linear, 0.5), key(2, 1, ZoomEase::Linear, 0.25),
          key(3, 1, ZoomEase::Linear, 0.75)},
         ZoomField::X,
         "0.50000+-0.25000*" + p + "+0.50000*clip((t-2.0000)/1.0000,0,1)"},
        {{key(0, 2, ZoomEase::Linear, 0.5, 0.1)}, ZoomField::Y, "0.10000"},
        {{}, ZoomField::Scale, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(zoom_track_text(c.keys, c.field), c.text) << c.text;
}

TEST(ZoomTracks, ValuesFollowTheSameMoves) {
    const std::vector<ZoomKey> jump{key(0, 1), key(0.0005, 2)};
    EXPECT_EQ(zoom_track_value(jump, ZoomField::Scale, 0), 1);
    EXPECT_EQ(zoom_track_value(jump, ZoomField::Scale, 0.0005), 2);
    const std::vector<ZoomKey> moves{key(0, 1), key(2, 3), key(4, 1, ZoomEase::Hold)};
    // Halfway from 1 to 3.
    EXPECT_DOUBLE_EQ(zoom_track_value(moves, ZoomField::Scale, 1), 2);
    EXPECT_DOUBLE_EQ(zoom_track_value(moves, ZoomField::Scale, 3.9), 3);  // hold waits for the key
    EXPECT_DOUBLE_EQ(zoom_track_value(moves, ZoomField::Scale, 4), 1);
    // Before the first key the track stays at that key's value.
    EXPECT_DOUBLE_EQ(zoom_track_value(moves, ZoomField::Scale, -5), 1);
    EXPECT_DOUBLE_EQ(zoom_track_value(moves, ZoomField::X, 1), 0.5);
    const std::vector<ZoomKey> eased{key(0, 1), key(2, 2, ZoomEase::In)};
    // Ease in cubes the progress: 1 + 0.5 × 0.5 × 0.5 = 1.125.
    EXPECT_DOUBLE_EQ(zoom_track_value(eased, ZoomField::Scale, 1), 1.125);
    // An empty track gives 0, which is not a usable scale, so a caller has to test for keys first.
    EXPECT_EQ(zoom_track_value({}, ZoomField::Scale, 1), 0);
}

TEST(ZoomTracks, ActiveOnlyWhenTheyMagnifyOrLeaveTheCentre) {
    EditorRegion region;
    region.x = 0.2;
    region.width = 0.4;  // centre x 0.4
    region.height = 1;   // centre y 0.5
    EXPECT_FALSE(zoom_track_active(region));
    region.zoom = RegionZoom{};
    EXPECT_FALSE(zoom_track_active(region));
    struct Case {
        ZoomKey key;
        bool active;
    };
    // The margin is 0.001 for the scale and for each axis: 1.001 still counts as no zoom and
    // 1.0011 does not, and a centre may be 0.0009 off but not 0.0011. The distance is taken from
    // the region's own centre, 0.4, not from the frame's. A NaN centre counts as active.
    const Case cases[] = {
        {key(0, 1, ZoomEase::Linear, 0.4, 0.5), false},
        {key(0, 1.001, ZoomEase::Linear, 0.4, 0.5), false},
        {key(0, 1.0011, ZoomEase::Linear, 0.4, 0.5), true},
        {key(0, 1, ZoomEase::Linear, 0.4009, 0.5), false},
        {key(0, 1, ZoomEase::Linear, 0.4011, 0.5), true},
        {key(0, 1, ZoomEase::Linear, 0.4, 0.4985), true},
        {key(0, 1, ZoomEase::Linear, 0.4, kNaN), true},
    };
    for (const auto& c : cases) {
        // The first key is at rest, so an active result shows that one key out of two is enough,
        // even when the keys are out of order.
        region.zoom = RegionZoom{.keys = {key(1, 1, ZoomEase::Linear, 0.4, 0.5), c.key}};
        EXPECT_EQ(zoom_track_active(region), c.active) << c.key.scale << " " << c.key.x << " " << c.key.y;
    }
}

TEST(ZoomTracks, WindowHoldsEveryViewAndIgnoresNaN) {
    const auto region = whole_frame_with({key(0, 2), key(1, 2, ZoomEase::Linear, 0.9, 0.5)});
    const auto keys = clean_zoom_keys(region.zoom->keys, 1);
    ZoomWindowBounds bounds;
    // At scale 2 the view is half the frame wide, 0.25 to 0.75 around the centre. The bounds are
    // an accumulator and grow with further calls.
    track_zoom_window(keys, region, 0, bounds);
    EXPECT_DOUBLE_EQ(bounds.left, 0.25);
    EXPECT_DOUBLE_EQ(bounds.right, 0.75);
    EXPECT_DOUBLE_EQ(bounds.top, 0.25);
    EXPECT_DOUBLE_EQ(bounds.bottom, 0.75);
    // Centred on 0.9 the view would span 0.65 to 1.15; it is shifted to 0.5 to 1, so the left
    // bound stays at 0.25.
    track_zoom_window(keys, region, 1, bounds);  // the view stops at the frame's right edge
    EXPECT_DOUBLE_EQ(bounds.left, 0.25);
    EXPECT_DOUBLE_EQ(bounds.right, 1);

    auto broken = region;
    // A NaN height spoils just the vertical part: left still moves, while bottom keeps its initial
    // value.
    broken.height = kNaN;
    ZoomWindowBounds kept;
    track_zoom_window(keys, broken, 0, kept);
    EXPECT_DOUBLE_EQ(kept.left, 0.25);
    EXPECT_EQ(kept.bottom, ZoomWindowBounds{}.bottom);
}

}  // namespace
}  // namespace qv::editor
