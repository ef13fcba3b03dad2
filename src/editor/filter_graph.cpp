/*
 * Turns a list of scenes into one ffmpeg filter graph by gluing text statements together through
 * pad labels. Each scene i is laid out from its rows, then gets its floating regions one over the
 * other, then its overlay, and ends in the label v{i}. The join step reads those labels in scene
 * order, with one sound pad per scene, and ends in outv and outa, which the asset and sound steps
 * build on. A label may be written once and read once, so nearly every name carries the scene
 * number. Scene statements end in ";" while the join leaves it off, because the sound statements
 * bring their own in front.
 */
#include "editor/filter_graph.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/filter_asset.h"
#include "editor/filter_audio.h"
#include "editor/filter_layer.h"
#include "editor/filter_mask.h"
#include "editor/filter_region.h"
#include "editor/filter_text.h"
#include "editor/filter_transition.h"
#include "editor/filter_zoom.h"

namespace qv::editor {
namespace {

std::string index_text(std::size_t value) {
    return integer_text(static_cast<std::int64_t>(value));
}

// A transition that is present but has None on both ends counts as still.
bool transition_moves(const std::optional<RegionTransition>& transition) {
    return transition &&
           (transition->in_kind != TransitionKind::None || transition->out_kind != TransitionKind::None);
}

// Some region moves: every chain of the scene then starts its time at 0.
bool scene_animated(const RenderScene& scene) {
    // One moving region is enough to restart the clocks of the whole scene: hstack, vstack and
    // overlay pair frames by timestamp, so neighbours must share the same time line.
    for (const EditorRow& row : scene.rows) {
        for (const EditorRegion& region : row.regions) {
            if (transition_moves(region.transition) || zoom_track_active(region)) return true;
        }
    }
    return false;
}

// The pointers refer into the RenderScene, which must stay alive and unchanged while a KeptRow is
// in use.
struct KeptRow {
    double weight = 1;
    std::vector<const EditorRegion*> regions;
};

// Collects the regions that take part in the grid. A row whose regions are all detached is dropped
// together with its weight, so it leaves no empty band: of two rows with weight 1, one of them
// fully detached, the other gets the full height.
std::vector<KeptRow> layout_rows(const RenderScene& scene) {
    std::vector<KeptRow> kept;
    for (const EditorRow& row : scene.rows) {
        KeptRow layout{.weight = row.weight, .regions = {}};
        for (const EditorRegion& region : row.regions) {
            if (!region.detached) layout.regions.push_back(&region);
        }
        if (!layout.regions.empty()) kept.push_back(std::move(layout));
    }
    return kept;
}

// Row by row, then region by region. This order is the index j of
// EditorGraphInputs::detached_inputs and also the stacking order, so a change here would pair
// regions with the wrong mask and border inputs.
std::vector<const EditorRegion*> detached_regions(const RenderScene& scene) {
    std::vector<const EditorRegion*> detached;
    for (const EditorRow& row : scene.rows) {
        for (const EditorRegion& region : row.regions) {
            if (region.detached) detached.push_back(&region);
        }
    }
    return detached;
}

// What the region chains of one scene share. The duration is the scene's own length without
// pre-roll and post-roll, held at 0.05 s or more by scene_statements.
struct SceneContext {
    std::size_t index = 0;
    double duration = 0.05;
    bool animated = false;
};

// Fills the chain arguments for a region of a scene. Without its own video the region reads input
// number index, since scene k's clip is input k. Side borders go to grid cells only; a detached
// region gets its border from detached_statements instead.
std::string region_chain(const EditorRegion& region, const SceneContext& scene, std::int64_t w,
                         std::int64_t h, bool detached, std::string_view label, std::string_view extra) {
    return build_region_filter_chain(
        region, {.input = region.video_input.value_or(static_cast<std::uint32_t>(scene.index)),
                 .w = w,
                 .h = h,
                 .transparent = detached,
                 .video_duration = scene.duration,
                 .duration = scene.duration,
                 .label = label,
                 .extra = extra,
                 .borders = detached ? std::nullopt : region_side_borders(region),
                 .own_video = region.video_input.has_value(),
                 .animated = scene.animated});
}

// Writes the grid of one scene into the label `base`. Cells are labelled c{scene}_{row}_{cell} and
// rows r{scene}_{row}: scene 0 with a single row of two cells gives c0_0_0 and c0_0_1, stacked
// into r0_0, which is then copied to the base.
std::string layout_statements(const std::vector<KeptRow>& rows, const SceneContext& scene,
                              std::uint32_t width, std::uint32_t height, std::string_view base) {
    // hstack and vstack refuse fewer than two inputs, so a lone region writes straight to the
    // base, a lone cell straight to its row label, and a lone row goes through copy.
    if (rows.size() == 1 && rows[0].regions.size() == 1) {
        return region_chain(*rows[0].regions[0], scene, width, height, false, base, "");
    }
    const std::string i = index_text(scene.index);
    std::vector<double> row_weights;
    for (const KeptRow& row : rows) row_weights.push_back(row.weight);
    // hstack wants equal heights and vstack equal widths, so every cell of row p is built at
    // heights[p], and the cell widths of each row have to add up to the same total.
    const auto heights = split_even_sizes(row_weights, height);

    std::string text;
    std::string stacked;
    for (std::size_t p = 0; p < rows.size(); ++p) {
        const KeptRow& row = rows[p];
        const std::string row_label = "r" + i + "_" + index_text(p);
        stacked += "[" + row_label + "]";
        if (row.regions.size() == 1) {
            text += region_chain(*row.regions[0], scene, width, heights[p], false, row_label, "");
            continue;
        }
        std::vector<double> cell_weights;
        for (const EditorRegion* region : row.regions) cell_weights.push_back(region->weight);
        const auto widths = split_even_sizes(cell_weights, width);
        std::string cells;
        for (std::size_t k = 0; k < row.regions.size(); ++k) {
            const std::string cell = "c" + i + "_" + index_text(p) + "_" + index_text(k);
            text += region_chain(*row.regions[k], scene, widths[k], heights[p], false, cell, "");
            cells += "[" + cell + "]";
        }
        text += cells + "hstack=inputs=" + index_text(row.regions.size()) + "[" + row_label + "];";
    }
    if (rows.size() == 1) return text + "[r" + i + "_0]copy[" + std::string(base) + "];";
    return text + stacked + "vstack=inputs=" + index_text(rows.size()) + "[" + std::string(base) + "];";
}

// Rounded corners and border of a floating region drawn without mask or border pictures.
std::string detached_corner_mask(const EditorRegion& region, std::int64_t w, std::int64_t h) {
    // Radii are fractions of the smaller side, so a corner stays circular on an oblong region. The
    // result starts with a comma because it is appended to a running chain, and is empty when
    // there is nothing to cut.
    const std::int64_t m = std::min(w, h);
    const double half = static_cast<double>(m) * 0.5;
    if (region.out_radius_tl > 0 || region.out_radius_tr > 0 || region.out_radius_br > 0 ||
        region.out_radius_bl > 0 || region.out_border_width > 0) {
        // A corner's own radius wins when above 0, otherwise the common one applies. The common
        // value runs from 0 to 1 and is halved, the corner's own is capped at 0.5, so both end at
        // half the smaller side. On 400 × 200 a common radius of 0.5 gives 0.25 × 200 = 50 pixels.
        const double uniform = clamp_value(region.out_border_radius, 0, 1) * 0.5;
        const auto radius = [&](double own) {
            const double fraction = clamp_value(own > 0 ? own : uniform, 0, 0.5);
            return min_of(static_cast<double>(round_to_integer(fraction * static_cast<double>(m))), half);
        };
        const CornerRadii radii{.top_left = radius(region.out_radius_tl),
                                .top_right = radius(region.out_radius_tr),
                                .bottom_right = radius(region.out_radius_br),
                                .bottom_left = radius(region.out_radius_bl)};
        return rounded_mask_filter(w, h, radii, region.out_border_color,
                                   round_to_integer(max_of(region.out_border_width, 0)));
    }
    // From here there is only a common radius and no border. NaN fails the first test and infinity
    // the second, so neither reaches the rounding.
    if (!(region.out_border_radius > 0) || !std::isfinite(region.out_border_radius)) return {};
    const std::int64_t r =
        round_to_integer(min_of(region.out_border_radius, 1) * static_cast<double>(m) * 0.5);
    // A radius that rounds to 0 pixels would cut nothing, so the costly per-pixel filter is left
    // out.
    if (r < 1) return {};
    // Each nested test handles one corner square and keeps a pixel whose squared distance from the
    // circle's centre is at most r². For 400 × 200 and r = 50 the centres lie at x 50 or 350 and y
    // 50 or 150; pixel (0,0) has 2500 + 2500 = 5000, above 2500, and turns transparent. Pixels
    // outside the four squares keep their alpha.
    return fill_template(
        ",format=rgba,geq=r='r(X\\,Y)':g='g(X\\,Y)':b='b(X\\,Y)':a='"
        "if(lt(X\\,{0})*lt(Y\\,{0})\\,if(lte(({0}-X)*({0}-X)+({0}-Y)*({0}-Y)\\,{1})\\,alpha(X\\,Y)\\,0)\\,"
        "if(gt(X\\,{2})*lt(Y\\,{0})\\,if(lte((X-{2})*(X-{2})+({0}-Y)*({0}-Y)\\,{1})\\,alpha(X\\,Y)\\,0)\\,"
        "if(lt(X\\,{0})*gt(Y\\,{3})\\,if(lte(({0}-X)*({0}-X)+(Y-{3})*(Y-{3})\\,{1})\\,alpha(X\\,Y)\\,0)\\,"
        "if(gt(X\\,{2})*gt(Y\\,{3})\\,if(lte((X-{2})*(X-{2})+(Y-{3})*(Y-{3})\\,{1})\\,alpha(X\\,Y)\\,0)\\,"
        "alpha(X\\,Y)))))'",
        {integer_text(r), integer_text(r * r), integer_text(w - r), integer_text(h - r)});
}

// One floating region of scene i placed over `base`, written to `out`.
std::string detached_statements(const EditorRegion& region, const SceneContext& scene, std::size_t j,
                                LayerInputs extra, std::uint32_t width, std::uint32_t height,
                                std::string_view base, std::string_view out) {
    // Sizes are shares of the output frame, from 1 % up to three times its side, then made even:
    // 0.333 of 1080 is 359.64, which becomes 360.
    const std::int64_t w = even_size(round_to_integer(clamp_value(region.out_width, 0.01, 3) * width));
    const std::int64_t h = even_size(round_to_integer(clamp_value(region.out_height, 0.01, 3) * height));
    std::string label = "d" + index_text(scene.index) + "_" + index_text(j);

    std::string text;
    // Three ways to shape the region: a mask picture with an optional frame on top, a frame alone,
    // or corners computed by geq when neither input exists. Whichever is taken, the result must
    // end in `label`, which the steps below read.
    if (extra.mask) {
        // With a frame to follow, the masked picture needs an intermediate name, because the frame
        // step writes the final label itself.
        const std::string masked = extra.border ? label + "r" : label;
        text += region_chain(region, scene, w, h, true, label + "c", "");
        text += mask_statements(*extra.mask, w, h, label + "c",
                                {.mask = label + "msk",
                                 .copy1 = label + "c1",
                                 .copy2 = label + "c2",
                                 .alpha = label + "ca",
                                 .masked_alpha = label + "cam",
                                 .out = masked}) +
                ";";
        if (extra.border)
            text += border_frame_statements(*extra.border, w, h, label + "bf", masked, label) + ";";
    } else if (extra.border) {
        text += region_chain(region, scene, w, h, true, label + "c", "");
        text += fill_template(
            "[{0}:v]scale={1}:{2}[{3}bf];[{3}c]format=rgba[{3}cc];[{3}cc][{3}bf]overlay=0:0[{3}];",
            {integer_text(*extra.border), integer_text(w), integer_text(h), label});
    } else {
        text += region_chain(region, scene, w, h, true, label, detached_corner_mask(region, w, h));
    }

    if (region.transition) {
        // The fade runs on the finished picture so that mask, corners and border fade along with
        // it; the region chain leaves it out for detached regions. It also has to come before the
        // shadow, which is made from this picture.
        const std::string fades = transition_fade_filters(*region.transition, true, 0, scene.duration);
        if (!fades.empty()) {
            text += "[" + label + "]setpts=PTS-STARTPTS,format=rgba" + fades + "[" + label + "fd];";
            // Later steps have to read the faded picture under its new name, since the old label
            // is already used up.
            label += "fd";
        }
    }

    // Positions are shares of the frame and may lie outside it, from one frame before to two
    // frames after its origin, which lets a region hang over an edge or sit out of view.
    const std::int64_t x = round_to_integer(clamp_value(region.out_x, -1, 2) * width);
    const std::int64_t y = round_to_integer(clamp_value(region.out_y, -1, 2) * height);
    // The shadow picture is larger than the layer by `pad` on each side, so its corner moves back
    // by that much: x = 100, offset 10 and pad 24 put it at 86. The offsets are plain pixels
    // without a clamp, hence the saturating sums.
    if (region.out_shadow_color && region.out_shadow_opacity > 0) {
        const LayerShadow shadow =
            layer_shadow(region.out_shadow_blur, *region.out_shadow_color, region.out_shadow_opacity);
        const std::int64_t dx = round_to_integer(region.out_shadow_offset_x);
        const std::int64_t dy = round_to_integer(region.out_shadow_offset_y);
        const std::string under = "dsm" + index_text(scene.index) + "_" + index_text(j);
        text += shadow_statements(label, label + "m", label + "s", label + "sh", shadow) + ";";
        text += fill_template("[{0}][{1}sh]overlay={2}:{3}[{4}];",
                              {base, label, integer_text(saturating_add(saturating_add(x, dx), -shadow.pad)),
                               integer_text(saturating_add(saturating_add(y, dy), -shadow.pad)), under});
        // The layer goes on after its shadow, otherwise the shadow would darken the layer itself.
        return text + fill_template("[{0}][{1}m]overlay={2}:{3}[{4}];",
                                    {under, label, integer_text(x), integer_text(y), out});
    }
    return text + fill_template("[{0}][{1}]overlay={2}:{3}[{4}];",
                                {base, label, integer_text(x), integer_text(y), out});
}

// Chains the scene's pictures from label to label. With two detached regions scene 0 runs ca0,
// cd0_0, c0 and then v0; with none the grid writes c0 directly.
std::string scene_statements(const RenderScene& scene, std::size_t index, const EditorGraphInputs& inputs,
                             std::uint32_t width, std::uint32_t height) {
    const SceneContext context{.index = index,
                               .duration = max_of(scene.end_seconds - scene.start_seconds, 0.05),
                               .animated = scene_animated(scene)};
    const std::string i = index_text(index);
    const auto detached = detached_regions(scene);
    const std::string composed = "c" + i;
    const std::string base = detached.empty() ? composed : "ca" + i;

    std::string text = layout_statements(layout_rows(scene), context, width, height, base);
    const std::vector<LayerInputs> none;
    // A scene past the end of the table has no extra inputs, and the same goes below for a region
    // past the end of its scene's list.
    const auto& extras = index < inputs.detached_inputs.size() ? inputs.detached_inputs[index] : none;
    std::string under = base;
    for (std::size_t j = 0; j < detached.size(); ++j) {
        // Only the last floating region writes the composed label; the ones before it write a
        // numbered step that becomes the ground of the next.
        const std::string out = j + 1 == detached.size() ? composed : "cd" + i + "_" + index_text(j);
        text += detached_statements(*detached[j], context, j, j < extras.size() ? extras[j] : LayerInputs{},
                                    width, height, under, out);
        under = out;
    }

    const auto overlay = index < inputs.overlay_inputs.size() ? inputs.overlay_inputs[index] : std::nullopt;
    // The join expects v{i} from each scene, so a scene without an overlay still needs this
    // renaming copy.
    if (!overlay) return text + "[c" + i + "]copy[v" + i + "];";
    const bool video = scene.overlay && scene.overlay->kind == OverlayKind::Video;
    // Both pixel formats carry alpha, so the scene shows through the overlay. shortest=1 ends the
    // output with the shorter input: an endless picture cannot hold the scene open, but the
    // overlay has to last as long as the scene.
    return text +
           fill_template("[{0}:v]scale={1}:{2},format={3}[ov{4}];[c{4}][ov{4}]overlay=0:0:shortest=1[v{4}];",
                         {integer_text(*overlay), integer_text(width), integer_text(height),
                          video ? "yuva420p" : "rgba", i});
}

// Seconds of footage the scene brings to the join, pre-roll and post-roll included, unlike
// SceneContext::duration.
double clip_length(const RenderScene& scene) {
    return scene.end_seconds - scene.start_seconds + scene.pre_roll + scene.post_roll;
}

// The sound pad of scene k: its clip's own, or silence of the clip's length when the source has none.
std::string scene_sound(const RenderScene& scene, std::size_t k) {
    // Returned without brackets, which the callers add.
    return scene.source_has_audio ? index_text(k) + ":a" : "sil" + index_text(k);
}

// anullsrc never ends by itself, so atrim cuts it to the clip's length; a wrong length here would
// shift the sound of the scenes that follow.
std::string silence_statements(std::span<const RenderScene> scenes) {
    std::string text;
    for (std::size_t k = 0; k < scenes.size(); ++k) {
        if (scenes[k].source_has_audio) continue;
        text += "anullsrc=r=48000:cl=stereo,atrim=0:" + fixed_text(clip_length(scenes[k]), 3) + "[sil" +
                index_text(k) + "];";
    }
    return text;
}

// Joins the scenes in order and ends without ";". With cuts only, a single concat does it; with at
// least one crossfade the programme is built pairwise, the result so far against the next scene.
std::string join_statements(std::span<const RenderScene> scenes) {
    const std::size_t n = scenes.size();
    std::string text = silence_statements(scenes);
    // The last scene's transition is ignored because nothing follows it. The size test has to come
    // first, as end() - 1 is not valid for an empty span.
    const bool crossfades =
        n >= 2 && std::any_of(scenes.begin(), scenes.end() - 1,
                              [](const RenderScene& scene) { return scene.scene_transition.has_value(); });
    if (!crossfades) {
        // concat wants its pads grouped by segment, picture then sound for each scene.
        for (std::size_t k = 0; k < n; ++k)
            text += "[v" + index_text(k) + "][" + scene_sound(scenes[k], k) + "]";
        return text + "concat=n=" + index_text(n) + ":v=1:a=1[outv][outa]";
    }
    std::string video = "v0";
    std::string sound = scene_sound(scenes[0], 0);
    // Length of the joined programme so far, needed because xfade counts its offset from the start
    // of its first input.
    double position = clip_length(scenes[0]);
    for (std::size_t k = 1; k < n; ++k) {
        const std::string kv = "jv" + index_text(k);
        const std::string ka = "ja" + index_text(k);
        const std::string next_video = "v" + index_text(k);
        const std::string next_sound = scene_sound(scenes[k], k);
        const auto& transition = scenes[k - 1].scene_transition;
        if (!transition) {
            text += fill_template("[{0}][{1}]concat=n=2:v=1:a=0[{2}];[{3}][{4}]concat=n=2:v=0:a=1[{5}];",
                                  {video, next_video, kv, sound, next_sound, ka});
            position += clip_length(scenes[k]);
        } else {
            // The fade starts d seconds before the joined part ends and overlaps the next clip, so
            // the total shrinks by d. Clips of 5 s and 4 s with a 1 s fade give offset 4 and
            // position 5 + 4 - 1 = 8; a cut to a 3 s clip then gives 11. acrossfade uses the same
            // d, which keeps sound and picture equally long.
            const double d = max_of(transition->duration, 0.04);
            const double offset = max_of(position - d, 0);
            text += fill_template(
                "[{0}][{1}]xfade=transition={2}:duration={3}:offset={4}[{5}];"
                "[{6}][{7}]acrossfade=d={3}:c1=tri:c2=tri[{8}];",
                {video, next_video, merge::xfade_transition_name(transition->kind), fixed_text(d, 3),
                 fixed_text(offset, 3), kv, sound, next_sound, ka});
            position += clip_length(scenes[k]) - d;
        }
        video = kv;
        sound = ka;
    }
    // null and anull change nothing; they only give the last pair the fixed names that the
    // following steps and the render job use.
    return text + "[" + video + "]null[outv];[" + sound + "]anull[outa]";
}

}  // namespace

// The total is capped because even_pixel_shares takes an int.
std::vector<std::int64_t> split_even_sizes(std::span<const double> weights, std::uint32_t total) {
    const auto shares = even_pixel_shares(weights, static_cast<int>(std::min<std::uint32_t>(total, INT_MAX)));
    return {shares.begin(), shares.end()};
}

// The separators are part of the contract: scene statements end in ";", the join does not, and
// each sound statement starts with one. Moving a piece or adding a ";" leaves an empty statement
// in the graph.
std::string build_editor_filter_graph(std::span<const RenderScene> scenes, const EditorGraphInputs& inputs,
                                      std::span<const RenderAsset> assets,
                                      std::span<const RenderAudio> audios,
                                      std::span<const RenderAudioRange> master_ranges, float master_volume,
                                      std::uint32_t width, std::uint32_t height) {
    std::string text;
    for (std::size_t i = 0; i < scenes.size(); ++i)
        text += scene_statements(scenes[i], i, inputs, width, height);
    text += join_statements(scenes);
    text += asset_layer_statements(assets, inputs, width, height);
    text += audio_mix_statements(scenes, inputs.first_audio_input, audios, master_ranges, master_volume);
    return text;
}

// Has to be given the same scenes, assets and sound arguments as build_editor_filter_graph, or the
// render job would map a label the graph does not contain.
EditorGraphLabels editor_graph_labels(std::span<const RenderScene> scenes,
                                      std::span<const RenderAsset> assets,
                                      std::span<const RenderAudio> audios,
                                      std::span<const RenderAudioRange> master_ranges, float master_volume) {
    return {.video = assets.empty() ? "outv" : "voutF",
            .audio = audio_mix_needed(scenes, audios, master_ranges, master_volume) ? "aoutF" : "outa"};
}

}  // namespace qv::editor
