/*
 * Evaluates a region's zoom keys in two parallel ways, as numbers and as ffmpeg expression text,
 * each summing the first key's value and the eased moves that follow. Both sums take the time
 * order for granted, so keys go through clean_zoom_keys first. The numbers feed track_zoom_window,
 * which widens one bounding window call by call. The two sides share their thresholds and have to
 * change together, or the window would no longer match what ffmpeg shows.
 */
#include "editor/filter_zoom.h"

#include <algorithm>
#include <cmath>

#include "editor/filter_text.h"
#include "editor/filter_transition.h"

namespace qv::editor {

namespace {

// Moves smaller than this are left out of a track; moves shorter than kShortestMove seconds jump.
constexpr double kLeastMove = 0.00001;
constexpr double kShortestMove = 0.001;

double field_of(const ZoomKey& key, ZoomField field) {
    switch (field) {
        case ZoomField::Scale:
            return key.scale;
        case ZoomField::X:
            return key.x;
        case ZoomField::Y:
            return key.y;
    }
    return key.scale;
}

bool differs_by(double value, double rest, double tolerance) {
    return !(std::fabs(value - rest) < tolerance);  // NaN differs
}

}  // namespace

// A key outside the scene is pulled to its edge, not dropped: with a duration of 5, a key at 7
// lands at 5.
std::vector<ZoomKey> clean_zoom_keys(std::span<const ZoomKey> keys, double duration) {
    const double last = max_of(duration, 0);
    std::vector<ZoomKey> cleaned;
    for (const auto& key : keys) {
        if (!std::isfinite(key.t) || !std::isfinite(key.scale) || !std::isfinite(key.x) ||
            !std::isfinite(key.y))
            continue;
        ZoomKey kept = key;
        kept.t = min_of(max_of(key.t, 0), last);
        cleaned.push_back(kept);
    }
    // Keys pulled to the same edge are now equal in time, and a stable sort lets the one listed
    // last decide the value there.
    std::stable_sort(cleaned.begin(), cleaned.end(),
                     [](const ZoomKey& a, const ZoomKey& b) { return a.t < b.t; });
    return cleaned;
}

// A finished move counts in full and a future one as 0, so the sum passes through each key. Linear
// scale keys 1 at 0 s, 2 at 2 s and 1.5 at 4 s give 1 + 1 × 1 − 0.5 × 0.5 = 1.75 at t = 3.
double zoom_track_value(std::span<const ZoomKey> keys, ZoomField field, double t) {
    if (keys.empty()) return 0;
    double value = field_of(keys[0], field);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const double move = field_of(keys[i], field) - field_of(keys[i - 1], field);
        if (std::fabs(move) < kLeastMove) continue;
        const double seconds = keys[i].t - keys[i - 1].t;
        // Two keys at the same time would divide by zero, so a very short move becomes a step at
        // the later key.
        const double eased = seconds > kShortestMove
                                 ? zoom_ease_value(keys[i].ease, (t - keys[i - 1].t) / seconds)
                                 : (t >= keys[i].t ? 1.0 : 0.0);
        value += move * eased;
    }
    return value;
}

std::string zoom_track_text(std::span<const ZoomKey> keys, ZoomField field) {
    if (keys.empty()) return {};
    std::string text = fixed_text(field_of(keys[0], field), 5);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const double move = field_of(keys[i], field) - field_of(keys[i - 1], field);
        if (std::fabs(move) < kLeastMove) continue;
        const double seconds = keys[i].t - keys[i - 1].t;
        // A span above 0.001 s prints as 0.0010 or more, so four decimals cannot turn the divisor
        // into zero.
        const std::string progress =
            seconds > kShortestMove
                ? zoom_key_ease(keys[i].ease,
                                fill_template("clip((t-{0})/{1},0,1)",
                                              {fixed_text(keys[i - 1].t, 4), fixed_text(seconds, 4)}))
                : fill_template("gte(t,{0})", {fixed_text(keys[i].t, 4)});
        // The sign stays with the number: a move from 2 to 1.5 adds "+-0.50000*…".
        text += fill_template("+{0}*{1}", {fixed_text(move, 5), progress});
    }
    return text;
}

std::string zoom_key_ease(ZoomEase ease, std::string_view p) {
    switch (ease) {
        case ZoomEase::Linear:
            return transition_ease(TransitionEasing::Linear, p);
        case ZoomEase::In:
            // The cube does not limit p, so the caller has to; zoom_track_text does it with clip.
            return fill_template("({0}*{0}*{0})", {p});
        case ZoomEase::Out:
            return transition_ease(TransitionEasing::Out, p);
        case ZoomEase::InOut:
            return transition_ease(TransitionEasing::InOut, p);
        case ZoomEase::Hold:
            return fill_template("gte({0},1)", {p});
    }
    return std::string(p);
}

bool zoom_track_active(const EditorRegion& region) {
    if (!region.zoom || region.zoom->keys.empty()) return false;
    const double centre_x = region.x + region.width * 0.5;
    const double centre_y = region.y + region.height * 0.5;
    return std::any_of(region.zoom->keys.begin(), region.zoom->keys.end(), [&](const ZoomKey& key) {
        return key.scale > 1.001 || differs_by(key.x, centre_x, 0.001) || differs_by(key.y, centre_y, 0.001);
    });
}

void track_zoom_window(std::span<const ZoomKey> keys, const EditorRegion& region, double t,
                       ZoomWindowBounds& bounds) {
    // A track that dips below 1 still shows the region at its full size, not a larger view.
    const double scale = max_of(zoom_track_value(keys, ZoomField::Scale, t), 1);
    const double centre_x = zoom_track_value(keys, ZoomField::X, t);
    const double centre_y = zoom_track_value(keys, ZoomField::Y, t);
    const double view_width = clamp_value(region.width / scale, 0, 1);
    const double view_height = clamp_value(region.height / scale, 0, 1);
    // The view is held inside the input frame, not inside the region. For a full-width region at
    // scale 2 centred on 0.9, the view is 0.5 wide and its left edge would be 0.65, so it is held
    // at 0.5.
    const double left = min_of(max_of(1 - view_width, 0), max_of(centre_x - view_width * 0.5, 0));
    const double top = min_of(max_of(1 - view_height, 0), max_of(centre_y - view_height * 0.5, 0));
    // Comparisons with NaN are false, so a NaN edge leaves its bound alone.
    if (left < bounds.left) bounds.left = left;
    if (top < bounds.top) bounds.top = top;
    if (left + view_width > bounds.right) bounds.right = left + view_width;
    if (top + view_height > bounds.bottom) bounds.bottom = top + view_height;
}

}  // namespace qv::editor
