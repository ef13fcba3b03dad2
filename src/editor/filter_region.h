#pragma once
// One region of an edit as ffmpeg filter statements: its part of the input frame (fixed, or zooming
// and panning along its keys), fitted into its pixel box, graded, blurred, mirrored, animated in and
// out, framed by side borders and motion-blurred where the zoom moves fast. Only text is written:
// numbers and labels, never a path or a user's text.
//
//     build_region_filter_chain(region, {.input = 0, .w = 1080, .h = 960, .label = "c0"})
//     // "[0:v]crop=…,scale=1080:960:force_original_aspect_ratio=increase,crop=1080:960,setsar=1[c0];"
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/region.h"

namespace qv::editor {

// Border bands drawn inside a region's box; widths in pixels, colours 0xRRGGBB.
struct SideBorders {
    struct Side {
        std::int64_t width = 0;
        std::uint32_t colour = 0;

        bool operator==(const Side&) const = default;
    };
    Side top;
    Side right;
    Side bottom;
    Side left;

    bool operator==(const SideBorders&) const = default;
};

// Each side's own width and colour where set, else the region's outBorderWidth and outBorderColor;
// absent when no side is at least one pixel wide after rounding.
std::optional<SideBorders> region_side_borders(const EditorRegion& region);

struct RegionChainArgs {
    std::uint32_t input = 0;  // ffmpeg input number
    std::int64_t w = 0;       // the box in pixels
    std::int64_t h = 0;
    bool transparent = false;  // pads with transparency instead of black (a detached region)
    double video_duration = 0;
    double duration = 0;       // seconds of the scene: the zoom keys' and the transition's time line
    std::string_view label{};  // the finished region's label
    std::string_view extra{};  // appended at the end (a corner mask); side borders are then not drawn
    std::optional<SideBorders> borders{};
    bool own_video = false;  // the input is the region's own video, trimmed or padded to video_duration
    bool animated = false;   // some region of the scene moves, so every chain starts its time at 0
};

// The region's statements, ending with ";".
std::string build_region_filter_chain(const EditorRegion& region, const RegionChainArgs& args);

// ",scale=…" (and crop or pad) that brings a picture into w × h: cover fills and cuts, contain fits
// and pads (black, or transparent), fill stretches. Absent behaves as cover.
std::string fit_filter(std::optional<ObjectFit> fit, std::int64_t w, std::int64_t h, bool transparent);

// ",colorchannelmixer=…" with nine coefficients, row by row (rr rg rb, gr gg gb, br bg bb).
using ColourMatrix = std::array<double, 9>;
std::string colour_matrix_filter(const ColourMatrix& m);

// The grade's filters in the order brightness, contrast, saturation, hue, sepia, invert; empty when
// every value is within 0.001 of neutral. Every stage stays within what ffmpeg's colour mixer
// accepts, splitting a strong brightness or saturation into two.
std::string grade_filters(const RegionGrade& grade);

}  // namespace qv::editor
