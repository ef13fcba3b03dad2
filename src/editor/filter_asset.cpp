/*
 * Writes the ffmpeg filter text that turns each asset's input into a prepared stream and lays it
 * over the video. An asset's picture chain, mask or corners and effects end in the label "ass"
 * plus its index, with a detour through "assbase" when a shadow is made from it. Each asset's
 * overlays start from the label the previous asset produced, so list order is stacking order and
 * later assets cover earlier ones. The index in the labels keeps the streams of different assets
 * apart.
 */
#include "editor/filter_asset.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/filter_mask.h"
#include "editor/filter_text.h"
#include "editor/filter_transition.h"

namespace qv::editor {
namespace {

std::string numbered(std::string_view prefix, std::size_t index) {
    return std::string(prefix) + integer_text(static_cast<std::int64_t>(index));
}

// The list may be shorter than the assets: one past its end counts as having no extra inputs.
LayerInputs inputs_of(const EditorGraphInputs& inputs, std::size_t a) {
    return a < inputs.asset_inputs.size() ? inputs.asset_inputs[a] : LayerInputs{};
}

struct PixelBox {
    std::int64_t w = 2;
    std::int64_t h = 2;
};

// Asset sizes are fractions of the frame: 0.25 of a 1920 pixel wide frame is 480.
PixelBox asset_box(const RenderAsset& asset, std::uint32_t width, std::uint32_t height) {
    return {even_size(round_to_integer(asset.width * width)),
            even_size(round_to_integer(asset.height * height))};
}

// Crop, fit, "format=rgba,setsar=1" and the flips, after "[I:v]".
std::string layer_picture(const RenderAsset& asset, std::uint32_t input, PixelBox box) {
    std::string chain = "[" + integer_text(input) + ":v]";
    // The share of the source left after cropping, held at 0.01 or more so the crop size stays
    // positive. Left 0.1 and right 0.2 keep 0.7 of the width, starting at 0.1.
    const double cw = max_of(1 - asset.crop_left - asset.crop_right, 0.01);
    const double ch = max_of(1 - asset.crop_top - asset.crop_bottom, 0.01);
    if (cw < 0.999 || ch < 0.999) {
        chain += fill_template("crop=iw*{0}:ih*{1}:iw*{2}:ih*{3},",
                               {fixed_text(cw, 6), fixed_text(ch, 6), fixed_text(asset.crop_left, 6),
                                fixed_text(asset.crop_top, 6)});
    }
    const std::string w = integer_text(box.w);
    const std::string h = integer_text(box.h);
    // For a 400x200 picture in a 200x200 box, "fill" squeezes it to 200x200 and "cover" keeps
    // 400x200 and cuts 100 pixels off each side. Any other value shrinks it to 200x100 and adds 50
    // clear rows above and below.
    if (asset.object_fit == "fill") {
        chain += fill_template("scale={0}:{1},", {w, h});
    } else if (asset.object_fit == "cover") {
        chain += fill_template("scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1},", {w, h});
    } else {
        chain += fill_template(
            "scale={0}:{1}:force_original_aspect_ratio=decrease,pad={0}:{1}:(ow-iw)/2:(oh-ih)/"
            "2:color=0x00000000,",
            {w, h});
    }
    // The later steps work on transparency, so the stream needs an alpha channel. scale can leave
    // a pixel aspect ratio behind, which setsar=1 resets to square.
    chain += "format=rgba,setsar=1";
    if (asset.flip_x) chain += ",hflip";
    if (asset.flip_y) chain += ",vflip";
    return chain;
}

// Rotation, opacity and the transition's fades and zoom, without a leading comma.
std::string layer_post(const RenderAsset& asset) {
    std::string post;
    // The output grows to the turned picture's bounding box, so no corner is cut off. ffmpeg takes
    // radians: 90 degrees become 1.570796.
    if (std::fabs(asset.rotation_deg) > 0.001) {
        const std::string angle = fixed_text(asset.rotation_deg * std::numbers::pi / 180, 6);
        post += fill_template("rotate={0}:c=none:ow=rotw({0}):oh=roth({0})", {angle});
    }
    // Multiplies the alpha already there, so clear areas stay clear.
    if (asset.opacity < 0.999) {
        if (!post.empty()) post += ",";
        post += "colorchannelmixer=aa=" + fixed_text(max_of(asset.opacity, 0), 4);
    }
    if (asset.transition) {
        const double start = asset.start_seconds;
        // At least 0.05 seconds, so the transition has a span to work with even when the end is
        // not after the start.
        const double life = max_of(asset.end_seconds - asset.start_seconds, 0.05);
        std::string motion = transition_fade_filters(*asset.transition, true, start, life);
        // eval=frame makes scale work the size out again for each frame; otherwise the zoom would
        // stand still. The lower bound of 2 matters because scale reads a size of 0 as the input
        // size, which would show the picture at full size at the point where it should be
        // smallest.
        if (const auto zoom = transition_zoom_factor(*asset.transition, start, life)) {
            motion += fill_template(",scale=w='max(2,ceil(iw*({0})))':h='max(2,ceil(ih*({0})))':eval=frame",
                                    {*zoom});
        }
        // The motion text can begin with a comma, which is right after an earlier step but must go
        // when motion comes first.
        if (post.empty()) {
            const auto first = motion.find_first_not_of(',');
            post = first == std::string::npos ? std::string() : motion.substr(first);
        } else {
            post += motion;
        }
    }
    return post;
}

std::optional<std::uint32_t> colour_of_border(const RenderAsset& asset, std::int64_t border) {
    if (border <= 0) return std::nullopt;
    return parse_colour_text(asset.border_color);
}

// Corners and border of an image without a mask picture.
std::string layer_corners(const RenderAsset& asset, PixelBox box) {
    // Radii are fractions of the shorter side, up to half of it: in a 300x200 box 0.25 gives 50
    // pixels, and 0.5 or more gives 100.
    const double m = static_cast<double>(std::min(box.w, box.h));
    const auto radius = [m](double fraction) {
        return min_of(static_cast<double>(round_to_integer(clamp_value(fraction, 0, 0.5) * m)), m * 0.5);
    };
    const CornerRadii radii{.top_left = radius(asset.radius_tl),
                            .top_right = radius(asset.radius_tr),
                            .bottom_right = radius(asset.radius_br),
                            .bottom_left = radius(asset.radius_bl)};
    const std::int64_t border = round_to_integer(max_of(asset.border_width, 0));
    return rounded_mask_filter(box.w, box.h, radii, colour_of_border(asset, border), border);
}

// Only these kinds get a mask, corners or a border in the layer statement; the others go from
// picture straight to effects.
bool is_picture(AssetKind kind) {
    return kind == AssetKind::Image || kind == AssetKind::Gif;
}

// A mask is a second input, so the masked form needs several labelled statements, while the plain
// form stays one chain. In both, the effects come last, so rotation, opacity and zoom act on the
// picture together with its mask or corners and border.
std::string layer_statement(const RenderAsset& asset, std::size_t a, std::uint32_t input, LayerInputs extra,
                            PixelBox box, bool shadowed) {
    const std::string label = numbered(shadowed ? "assbase" : "ass", a);
    const std::string index = integer_text(static_cast<std::int64_t>(a));
    std::string chain = layer_picture(asset, input, box);
    const std::string post = layer_post(asset);
    if (is_picture(asset.kind) && extra.mask) {
        std::string text = ";" + chain + "[apre" + index + "]";
        std::string current = "around" + index;
        text += ";" + mask_statements(*extra.mask, box.w, box.h, "apre" + index,
                                      {.mask = "amsk" + index,
                                       .copy1 = "ac1" + index,
                                       .copy2 = "ac2" + index,
                                       .alpha = "aca" + index,
                                       .masked_alpha = "acam" + index,
                                       .out = current});
        if (extra.border) {
            text += ";" + border_frame_statements(*extra.border, box.w, box.h, "abf" + index, current,
                                                  "abord" + index);
            current = "abord" + index;
        }
        // A statement needs a filter between its labels, so "copy" stands in when there are no
        // effects.
        return text + ";[" + current + "]" + (post.empty() ? "copy" : post) + "[" + label + "]";
    }
    if (is_picture(asset.kind)) chain += layer_corners(asset, box);
    if (!post.empty()) chain += "," + post;
    return ";" + chain + "[" + label + "]";
}

// Splits the video so far into two copies. One stays as the background; the other is cropped to
// the shape's place, blurred, cut out with the shape's mask and laid back. The shape itself then
// goes on top.
std::string blur_behind_statement(const RenderAsset& asset, std::size_t a, std::uint32_t mask_input,
                                  PixelBox box, std::string_view under, std::int64_t x, std::int64_t y,
                                  std::uint32_t width, std::uint32_t height, std::string_view out) {
    const std::int64_t frame_w = width;
    const std::int64_t frame_h = height;
    // crop has to stay inside the frame, so the start is clamped and the size limited to what
    // remains. A 400 pixel wide box at x 1800 of a 1920 pixel frame gives a crop 120 wide.
    const std::int64_t bx = std::clamp<std::int64_t>(x, 0, std::max<std::int64_t>(frame_w - 2, 0));
    const std::int64_t by = std::clamp<std::int64_t>(y, 0, std::max<std::int64_t>(frame_h - 2, 0));
    const std::int64_t bw = std::max<std::int64_t>(std::min(box.w, frame_w - bx), 2);
    const std::int64_t bh = std::max<std::int64_t>(std::min(box.h, frame_h - by), 2);
    const std::string index = integer_text(static_cast<std::int64_t>(a));
    const std::string blurred = "blb" + index;
    // The blur strength scales with shape_blur: 0.1 gives a sigma of 15.
    std::string text =
        fill_template(";[{0}]split[blk{1}][blp{1}];[blp{1}]crop={2}:{3}:{4}:{5},gblur=sigma={6}[blc{1}];",
                      {under, index, integer_text(bw), integer_text(bh), integer_text(bx), integer_text(by),
                       fixed_text(asset.shape_blur * 150, 3)});
    text += mask_statements(mask_input, bw, bh, "blc" + index,
                            {.mask = "blm" + index,
                             .copy1 = "blc1" + index,
                             .copy2 = "blc2" + index,
                             .alpha = "bla" + index,
                             .masked_alpha = "blam" + index,
                             .out = "bls" + index});
    // Both overlays use the same times, so the blur and its shape appear and vanish together. The
    // blur sits at the clamped position, the shape at its own, which may lie partly outside the
    // frame.
    text += ";" + timed_overlay("blk" + index, "bls" + index, integer_text(bx), integer_text(by),
                                asset.start_seconds, asset.end_seconds, blurred);
    text += ";" + timed_overlay(blurred, "ass" + index, integer_text(x), integer_text(y), asset.start_seconds,
                                asset.end_seconds, out);
    return text;
}

}  // namespace

std::optional<AssetShadow> asset_shadow(const RenderAsset& asset) {
    // Written as a negated comparison so that an opacity that is not a number also means no
    // shadow.
    if (!asset.shadow_color || !(asset.shadow_opacity > 0)) return std::nullopt;
    return layer_shadow(asset.shadow_blur, parse_colour_text(*asset.shadow_color), asset.shadow_opacity);
}

std::string asset_layer_statements(std::span<const RenderAsset> assets, const EditorGraphInputs& inputs,
                                   std::uint32_t width, std::uint32_t height) {
    std::string layers;
    std::string overlays;
    std::string video = "outv";
    for (std::size_t a = 0; a < assets.size(); ++a) {
        const RenderAsset& asset = assets[a];
        // Asset inputs follow one another in list order: with the first at 3, the asset at index 2
        // reads input 5.
        const std::uint32_t input = inputs.first_asset_input + static_cast<std::uint32_t>(a);
        const LayerInputs extra = inputs_of(inputs, a);
        const PixelBox box = asset_box(asset, width, height);
        // Without a mask there is nothing to cut the blur to, so such a shape is placed like an
        // ordinary layer.
        const bool blurs_behind = asset.kind == AssetKind::Shape && asset.shape_blur > 0 && extra.mask;
        // A shape that blurs what lies behind it is placed without its shadow: a shadow stream
        // made and never overlaid would leave ffmpeg an unconnected output.
        const auto shadow = blurs_behind ? std::nullopt : asset_shadow(asset);
        const std::string index = integer_text(static_cast<std::int64_t>(a));
        layers += layer_statement(asset, a, input, extra, box, shadow.has_value());
        if (shadow) {
            layers += ";" + shadow_statements("assbase" + index, "ass" + index, "asssrc" + index,
                                              "assh" + index, *shadow);
        }

        // Three assets produce "vout0", "vout1" and "voutF".
        const std::string out = a + 1 == assets.size() ? std::string("voutF") : "vout" + index;
        const std::int64_t x = round_to_integer(asset.x * width);
        const std::int64_t y = round_to_integer(asset.y * height);
        if (blurs_behind) {
            overlays += blur_behind_statement(asset, a, *extra.mask, box, video, x, y, width, height, out);
        } else {
            const auto [ax, ay] = asset_overlay_positions(asset.transition, asset.start_seconds,
                                                          asset.end_seconds, box.w, box.h, x, y, 0);
            std::string under = video;
            if (shadow) {
                const std::int64_t pad = shadow->pad;
                // The shadow gets the asset's own transition and times, so the two move together.
                // Its offset is added and its padding taken off: x 100, offset 8 and pad 20 give
                // 88. The additions saturate because extreme coordinates would otherwise overflow
                // a signed integer.
                const auto [sx, sy] = asset_overlay_positions(
                    asset.transition, asset.start_seconds, asset.end_seconds, box.w, box.h,
                    saturating_add(saturating_add(x, round_to_integer(asset.shadow_offset_x)), -pad),
                    saturating_add(saturating_add(y, round_to_integer(asset.shadow_offset_y)), -pad), pad);
                // The asset is then laid over this result, which puts the shadow beneath its own
                // asset but above the earlier ones.
                under = "vshad" + index;
                overlays += ";" + timed_overlay(video, "assh" + index, sx, sy, asset.start_seconds,
                                                asset.end_seconds, under);
            }
            overlays += ";" + timed_overlay(under, "ass" + index, ax, ay, asset.start_seconds,
                                            asset.end_seconds, out);
        }
        video = out;
    }
    return layers + overlays;
}

}  // namespace qv::editor
