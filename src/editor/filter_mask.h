#pragma once
// Rounded corners and borders cut with ffmpeg's geq: a pixel test for a rounded rectangle and the
// filter that makes everything outside it transparent and paints its border. Colours are 0xRRGGBB
// numbers; colour texts ("#RRGGBB") become numbers through parse_colour_text (editor/asset.h).
#include <cstdint>
#include <optional>
#include <string>

namespace qv::editor {

struct ColourBytes {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const ColourBytes&) const = default;
};
ColourBytes colour_bytes(std::uint32_t rgb);

// Pixel radii of the four corners.
struct CornerRadii {
    double top_left = 0;
    double top_right = 0;
    double bottom_right = 0;
    double bottom_left = 0;
};

// A geq expression of X and Y that is 1 inside the rectangle (x0, y0)–(x1, y1) with those corners
// rounded, 0 outside.
std::string rounded_rect_expr(double x0, double y0, double x1, double y1, const CornerRadii& radii);

// ",format=rgba,geq=…" for a w × h picture: outside the rounded shape fully transparent; with a
// colour and a width above 0, a border of that many pixels in the colour at full opacity. Empty when
// no corner is rounded and there is no border.
std::string rounded_mask_filter(std::int64_t w, std::int64_t h, const CornerRadii& radii,
                                std::optional<std::uint32_t> colour, std::int64_t width);

}  // namespace qv::editor
