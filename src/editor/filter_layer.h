#pragma once
// Statement pieces shared by floating regions and asset layers: a soft drop shadow, a grey mask cut
// into the alpha channel, a border frame laid on top, and an overlay shown only for a while.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::editor {

// A layer's shadow: its own picture padded by `pad` pixels on every side, recoloured, made
// translucent and blurred.
struct LayerShadow {
    double sigma = 0.1;
    std::int64_t pad = 4;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    double opacity = 0;

    bool operator==(const LayerShadow&) const = default;
};
// sigma = max(blur ÷ 2, 0.1), pad = max(ceil(2 × blur), 4), opacity at most 1.
LayerShadow layer_shadow(double blur, std::uint32_t rgb, double opacity);

// "[in]split[keep][src];[src]pad=…,gblur=…[shadow]": `keep` is the layer, `shadow` its shadow.
std::string shadow_statements(std::string_view in, std::string_view keep, std::string_view src,
                              std::string_view shadow, const LayerShadow& shape);

// The labels of mask_statements: the scaled mask, the two copies of the picture, its alpha, the
// masked alpha and the result.
struct MaskLabels {
    std::string mask;
    std::string copy1;
    std::string copy2;
    std::string alpha;
    std::string masked_alpha;
    std::string out;
};
// "[M:v]scale=w:h,format=gray[mask];[in]format=rgba,split…alphamerge[out]": the picture's alpha
// multiplied by the grey mask input `mask_input` scaled to w × h.
std::string mask_statements(std::uint32_t mask_input, std::int64_t w, std::int64_t h, std::string_view in,
                            const MaskLabels& labels);

// "[R:v]scale=w:h[frame];[under][frame]overlay=0:0[out]".
std::string border_frame_statements(std::uint32_t border_input, std::int64_t w, std::int64_t h,
                                    std::string_view frame, std::string_view under, std::string_view out);

// "[under][over]overlay=x:y:enable='between(t,start,end)'[out]".
std::string timed_overlay(std::string_view under, std::string_view over, std::string_view x,
                          std::string_view y, double start, double end, std::string_view out);

// max(v, 2) with its lowest bit cleared.
std::int64_t even_size(std::int64_t v);

// a + b, saturating at the 64-bit limits.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);

}  // namespace qv::editor
