/*
 * Formats the small statement groups that floating regions share with other layers, plus the
 * integer helpers for their sizes and positions. The statement functions take label names from the
 * caller, who must keep them unique within the graph, and return text without a closing ";".
 */
#include "editor/filter_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/filter_mask.h"
#include "editor/filter_text.h"

namespace qv::editor {

// The padding is four times sigma, wide enough for the blur to run out before the edge. A blur of
// 12 gives sigma 6 and pad 24; a blur of 0 still gives 0.1 and 4.
LayerShadow layer_shadow(double blur, std::uint32_t rgb, double opacity) {
    const auto bytes = colour_bytes(rgb);
    return {.sigma = max_of(blur * 0.5, 0.1),
            .pad = std::max<std::int64_t>(saturate_to_integer(std::ceil(2 * blur)), 4),
            .red = bytes.red,
            .green = bytes.green,
            .blue = bytes.blue,
            .opacity = min_of(opacity, 1)};
}

// Padding comes before the blur so the shadow can spread past the layer. lutrgb replaces the
// colours and leaves alpha, which therefore carries the layer's outline into the shadow.
std::string shadow_statements(std::string_view in, std::string_view keep, std::string_view src,
                              std::string_view shadow, const LayerShadow& shape) {
    return fill_template(
        "[{0}]split[{1}][{2}];[{2}]pad=iw+{3}:ih+{3}:{4}:{4}:color=0x00000000,format=rgba,lutrgb=r={5}:g={6}:"
        "b={7},"
        "colorchannelmixer=aa={8},gblur=sigma={9}[{10}]",
        {in, keep, src, integer_text(saturating_add(shape.pad, shape.pad)), integer_text(shape.pad),
         integer_text(shape.red), integer_text(shape.green), integer_text(shape.blue),
         fixed_text(shape.opacity, 4), fixed_text(shape.sigma, 3), shadow});
}

// format=rgba guarantees an alpha plane for alphaextract. Multiplying keeps existing transparency:
// a pixel stays visible only where both picture and mask are above zero.
std::string mask_statements(std::uint32_t mask_input, std::int64_t w, std::int64_t h, std::string_view in,
                            const MaskLabels& labels) {
    return fill_template(
        "[{0}:v]scale={1}:{2},format=gray[{3}];[{4}]format=rgba,split[{5}][{6}];[{6}]alphaextract[{7}];"
        "[{7}][{3}]blend=all_mode=multiply:shortest=1[{8}];[{5}][{8}]alphamerge[{9}]",
        {integer_text(mask_input), integer_text(w), integer_text(h), labels.mask, in, labels.copy1,
         labels.copy2, labels.alpha, labels.masked_alpha, labels.out});
}

std::string border_frame_statements(std::uint32_t border_input, std::int64_t w, std::int64_t h,
                                    std::string_view frame, std::string_view under, std::string_view out) {
    return fill_template("[{0}:v]scale={1}:{2}[{3}];[{4}][{3}]overlay=0:0[{5}]",
                         {integer_text(border_input), integer_text(w), integer_text(h), frame, under, out});
}

std::string timed_overlay(std::string_view under, std::string_view over, std::string_view x,
                          std::string_view y, double start, double end, std::string_view out) {
    return fill_template("[{0}][{1}]overlay={2}:{3}:enable='between(t,{4},{5})'[{6}]",
                         {under, over, x, y, fixed_text(start, 3), fixed_text(end, 3), out});
}

// 7 becomes 6, while 1, 0 and negative values become 2.
std::int64_t even_size(std::int64_t v) {
    return std::max<std::int64_t>(v, 2) & ~std::int64_t{1};
}

// Two numbers overflow only when they share a sign, so the sign of b alone tells which limit was
// passed.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace qv::editor
