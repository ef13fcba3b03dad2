#pragma once
// ffmpeg expression texts that animate a region, layer or chat box in and out: fades, a zoom factor
// that falls to 1 on entry and rises on exit, slide offsets from a side, and the overlay positions
// that keep a growing or sliding layer in its place. Each takes the layer's start on the filter time
// line and its lifetime ("life"), both in seconds; "t" in the texts is ffmpeg's time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/motion.h"

namespace qv::editor {

bool transition_has_fade(TransitionKind kind);   // fade, fadeZoom, fadeSlide
bool transition_has_zoom(TransitionKind kind);   // zoom, fadeZoom
bool transition_has_slide(TransitionKind kind);  // slide, fadeSlide

// Seconds of the entry and of the exit: each within 0.05 … 90 % of the life (at least 0.05); 0 for
// a side whose kind is none or whose duration is not finite.
struct TransitionDurations {
    double in = 0;
    double out = 0;
};
TransitionDurations transition_durations(const RegionTransition& transition, double life);

// ",fade=t=in:…" and ",fade=t=out:…" for the sides that fade; with `transparent` they fade the alpha
// channel. Empty when neither side fades.
std::string transition_fade_filters(const RegionTransition& transition, bool transparent, double start,
                                    double life);

// The eased form of a progress expression `p` (0 … 1).
std::string transition_ease(TransitionEasing easing, std::string_view p);

// "1+…": the layer's scale factor over time, from inZoom (1 … 3) down to 1 on entry and from 1 up to
// outZoom on exit. Absent when neither side zooms noticeably.
std::optional<std::string> transition_zoom_factor(const RegionTransition& transition, double start,
                                                  double life);

// Offsets in units of the layer's own width (x) and height (y): an entry term runs from 1 to 0, an
// exit term from 0 to 1, negative toward the left and the top. The flags say which sides the layer
// passes through, so the caller can pad there. Absent when neither side slides.
struct SlideOffsets {
    std::string x = "0";
    std::string y = "0";
    bool right = false;
    bool left = false;
    bool down = false;
    bool up = false;
};
std::optional<SlideOffsets> transition_slide_offsets(const RegionTransition& transition, double start,
                                                     double life);

// An overlay x or y in quotes: `pos`, shifted by half of the growth of a layer of `size` pixels
// scaled by `zoom`, and moved by `slide` × size.
std::string overlay_position_expr(std::int64_t pos, std::int64_t size, std::optional<std::string_view> zoom,
                                  std::optional<std::string_view> slide);

// The same for a layer that grows through a scale filter inside a transparent margin: `dimension` is
// "w" or "h" (the overlay's current width or height), `pad2` twice the margin.
std::string layer_position_expr(std::int64_t pos, std::string_view dimension, std::int64_t pad2,
                                std::int64_t size, std::optional<std::string_view> zoom,
                                std::optional<std::string_view> slide);

// The overlay x and y texts of an asset (or of its shadow, placed with its margin `pad`) of w × h
// pixels at (x, y) that lives from start_seconds to end_seconds: plain integers when it does not zoom
// or slide.
std::pair<std::string, std::string> asset_overlay_positions(const std::optional<RegionTransition>& transition,
                                                            double start_seconds, double end_seconds,
                                                            std::int64_t w, std::int64_t h, std::int64_t x,
                                                            std::int64_t y, std::int64_t pad);

}  // namespace qv::editor
