#pragma once
// A region's keyed zoom and pan as ffmpeg expressions: the keys cleaned for use, the value of the
// scale, x or y track at a time, the same track as an expression of "t", and the part of the source
// the moving window ever shows.
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/motion.h"
#include "editor/region.h"

namespace qv::editor {

// The keys whose t, scale, x and y are finite, t kept within 0 … duration, in time order (keys at the
// same time keep their order).
std::vector<ZoomKey> clean_zoom_keys(std::span<const ZoomKey> keys, double duration);

enum class ZoomField { Scale, X, Y };

// The field's value at time t over cleaned keys: the first key's value plus each later move, eased by
// the key it moves into. Empty keys give 0.
double zoom_track_value(std::span<const ZoomKey> keys, ZoomField field, double t);

// The same track as an expression of ffmpeg's "t" ("1.00000+1.00000*gte(t,0.0005)"). Empty keys
// give an empty text.
std::string zoom_track_text(std::span<const ZoomKey> keys, ZoomField field);

// The eased form of a progress expression `p` for the movement into a key of that ease.
std::string zoom_key_ease(ZoomEase ease, std::string_view p);

// Whether the region's zoom moves or magnifies at all: some key zooms past 1.001 or leaves the
// region's centre by 0.001 or more (a NaN counts as leaving it).
bool zoom_track_active(const EditorRegion& region);

// The smallest window (fractions of the input frame) that holds every view of a zoom track.
struct ZoomWindowBounds {
    double left = std::numeric_limits<double>::max();
    double top = std::numeric_limits<double>::max();
    double right = -std::numeric_limits<double>::max();
    double bottom = -std::numeric_limits<double>::max();
};

// Widens `bounds` by the view of cleaned `keys` at time t; a NaN edge never replaces a bound.
void track_zoom_window(std::span<const ZoomKey> keys, const EditorRegion& region, double t,
                       ZoomWindowBounds& bounds);

}  // namespace qv::editor
