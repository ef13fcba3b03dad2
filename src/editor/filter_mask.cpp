/*
 * Writes per-pixel geq tests that cut a rounded rectangle out of a picture and paint a border
 * along its edge. The rectangle test is a product of side checks with the outlying corner areas
 * taken off. The filter uses it once for the outer shape and, when there is a border, a second
 * time for the area inside that border.
 */
#include "editor/filter_mask.h"

#include <string_view>
#include <vector>

#include "editor/filter_text.h"

namespace qv::editor {

namespace {

std::string n(double value) {
    return number_text(value);
}

// The part of a corner's square that lies outside its circle, one template per corner.
std::vector<std::string> corner_terms(double x0, double y0, double x1, double y1, const CornerRadii& radii) {
    // Each circle's centre sits one radius inward from its corner. A term is 1 for a pixel beyond
    // the centre on both axes and farther away than r; a corner with radius 0 adds no term and
    // stays square.
    std::vector<std::string> terms;
    const auto add = [&terms](double r, std::string_view pattern, double cx, double cy) {
        if (r > 0) terms.push_back(fill_template(pattern, {n(cx), n(cy), n(r * r)}));
    };
    const double tl = radii.top_left;
    const double tr = radii.top_right;
    const double br = radii.bottom_right;
    const double bl = radii.bottom_left;
    add(tl, R"(lt(X\,{0})*lt(Y\,{1})*gt(({0}-X)*({0}-X)+({1}-Y)*({1}-Y)\,{2}))", x0 + tl, y0 + tl);
    add(tr, R"(gt(X\,{0})*lt(Y\,{1})*gt((X-{0})*(X-{0})+({1}-Y)*({1}-Y)\,{2}))", x1 - tr, y0 + tr);
    add(br, R"(gt(X\,{0})*gt(Y\,{1})*gt((X-{0})*(X-{0})+(Y-{1})*(Y-{1})\,{2}))", x1 - br, y1 - br);
    add(bl, R"(lt(X\,{0})*gt(Y\,{1})*gt(({0}-X)*({0}-X)+(Y-{1})*(Y-{1})\,{2}))", x0 + bl, y1 - bl);
    return terms;
}

}  // namespace

ColourBytes colour_bytes(std::uint32_t rgb) {
    return {.red = static_cast<std::uint8_t>((rgb >> 16) & 0xFF),
            .green = static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
            .blue = static_cast<std::uint8_t>(rgb & 0xFF)};
}

std::string rounded_rect_expr(double x0, double y0, double x1, double y1, const CornerRadii& radii) {
    std::string inside =
        fill_template(R"(gte(X\,{0})*lte(X\,{1})*gte(Y\,{2})*lte(Y\,{3}))", {n(x0), n(x1), n(y0), n(y1)});
    const auto terms = corner_terms(x0, y0, x1, y1, radii);
    if (terms.empty()) return inside;
    std::string corners;
    for (const auto& term : terms) {
        if (!corners.empty()) corners += "+";
        corners += term;
    }
    // The sum counts the corner areas a pixel falls into. Comparing it with 1 rather than
    // subtracting it keeps the result at 0 or 1 even if two areas overlap.
    return fill_template(R"(({0})*(1-gte({1}\,1)))", {inside, corners});
}

std::string rounded_mask_filter(std::int64_t w, std::int64_t h, const CornerRadii& radii,
                                std::optional<std::uint32_t> colour, std::int64_t width) {
    const bool rounded =
        radii.top_left > 0 || radii.top_right > 0 || radii.bottom_right > 0 || radii.bottom_left > 0;
    // A border needs both a colour and a positive width; with one missing, only the corners are
    // cut.
    const bool bordered = colour && width > 0;
    if (!rounded && !bordered) return {};
    const auto fw = static_cast<double>(w);
    const auto fh = static_cast<double>(h);
    const std::string outer = rounded_rect_expr(0, 0, fw, fh, radii);
    if (!bordered)
        return fill_template(
            R"(,format=rgba,geq=r='r(X\,Y)':g='g(X\,Y)':b='b(X\,Y)':a='if({0}\,alpha(X\,Y)\,0)')", {outer});
    const auto b = static_cast<double>(width);
    // Shrinking each radius by the border width keeps inner and outer arcs on the same centre, so
    // the band is equally thick around the bend: radius 20 with border 6 gives 14 inside. A radius
    // of 4 would turn negative and becomes a square inner corner.
    const auto less_border = [b](double radius) { return max_of(radius - b, 0); };
    const CornerRadii inner_radii{.top_left = less_border(radii.top_left),
                                  .top_right = less_border(radii.top_right),
                                  .bottom_right = less_border(radii.bottom_right),
                                  .bottom_left = less_border(radii.bottom_left)};
    const std::string inner = rounded_rect_expr(b, b, fw - b, fh - b, inner_radii);
    // Inside the outer shape but not inside the inner one, which is the border itself.
    const std::string band = fill_template("({0})*(1-({1}))", {outer, inner});
    const auto bytes = colour_bytes(*colour);
    // The outer test comes first for alpha: outside is 0, the band is 255 whatever the picture had
    // there, and the rest keeps its own alpha.
    return fill_template(
        R"(,format=rgba,geq=r='if({0}\,{1}\,r(X\,Y))':g='if({0}\,{2}\,g(X\,Y))':b='if({0}\,{3}\,b(X\,Y))':a='if({4}\,if({0}\,255\,alpha(X\,Y))\,0)')",
        {band, integer_text(bytes.red), integer_text(bytes.green), integer_text(bytes.blue), outer});
}

}  // namespace qv::editor
