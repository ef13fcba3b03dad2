/*
 * Writes the entrance and exit of a layer as ffmpeg text: fade filters, a zoom factor and slide
 * offsets as expressions in t, and overlay positions that combine zoom and slide. The fade, zoom
 * and slide builders take their effective lengths from transition_durations, and the last two pass
 * a progress from 0 to 1 through transition_ease. Calls for one layer need the same start and
 * life, or its effects run out of step.
 */
#include "editor/filter_transition.h"

#include <cmath>
#include <limits>
#include <vector>

#include "editor/filter_text.h"

namespace qv::editor {

namespace {

// Below this, a zoom transition would not visibly change the layer's size.
constexpr double kLeastZoom = 1.001;

// Holds at 0 before and at 1 after: from 1.5 over 0.5 seconds it is 0.5 at t=1.75. The length is a
// divisor, so callers build this only for a side whose duration is above 0.
std::string progress_text(double from, double seconds) {
    return fill_template("clip((t-{0})/{1},0,1)", {fixed_text(from, 4), fixed_text(seconds, 4)});
}

double exit_start(double start, double life, double out) {
    return start + max_of(life - out, 0);
}

std::string joined(const std::vector<std::string>& terms, std::string_view separator) {
    std::string text;
    for (const auto& term : terms) {
        if (!text.empty()) text += separator;
        text += term;
    }
    return text;
}

std::int64_t saturating_double(std::int64_t value) {
    std::int64_t doubled = 0;
    if (__builtin_mul_overflow(value, 2, &doubled))
        return value < 0 ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max();
    return doubled;
}

bool both_sides_none(const RegionTransition& transition) {
    return transition.in_kind == TransitionKind::None && transition.out_kind == TransitionKind::None;
}

}  // namespace

bool transition_has_fade(TransitionKind kind) {
    return kind == TransitionKind::Fade || kind == TransitionKind::FadeZoom ||
           kind == TransitionKind::FadeSlide;
}

bool transition_has_zoom(TransitionKind kind) {
    return kind == TransitionKind::Zoom || kind == TransitionKind::FadeZoom;
}

bool transition_has_slide(TransitionKind kind) {
    return kind == TransitionKind::Slide || kind == TransitionKind::FadeSlide;
}

TransitionDurations transition_durations(const RegionTransition& transition, double life) {
    // 90% of the life, but never under the 0.05 floor, so the clamp's bounds cannot cross: life 2
    // allows 1.8 seconds, while life 0.05 gives 0.045, raised to 0.05. Each side is limited on its
    // own, so a long entrance and exit can overlap.
    const double longest = max_of(max_of(life, 0.05) * 0.9, 0.05);
    const auto side = [longest](TransitionKind kind, double seconds) {
        // 0 marks a side as off, which the builders test with > 0; a finite length of 0 on an
        // active side still becomes 0.05.
        if (kind == TransitionKind::None || !std::isfinite(seconds)) return 0.0;
        return clamp_value(seconds, 0.05, longest);
    };
    return {.in = side(transition.in_kind, transition.in_duration),
            .out = side(transition.out_kind, transition.out_duration)};
}

std::string transition_fade_filters(const RegionTransition& transition, bool transparent, double start,
                                    double life) {
    if (both_sides_none(transition)) return {};
    const auto [in, out] = transition_durations(transition, life);
    // With alpha=1 the filter fades only the alpha channel, so what lies beneath shows through;
    // otherwise it fades from and to black.
    const std::string_view alpha = transparent ? ":alpha=1" : "";
    std::string text;
    if (transition_has_fade(transition.in_kind) && in > 0)
        text += fill_template(",fade=t=in:st={0}:d={1}{2}", {fixed_text(start, 4), fixed_text(in, 4), alpha});
    if (transition_has_fade(transition.out_kind) && out > 0)
        text += fill_template(",fade=t=out:st={0}:d={1}{2}",
                              {fixed_text(exit_start(start, life, out), 4), fixed_text(out, 4), alpha});
    return text;
}

// Each curve keeps 0 at 0 and 1 at 1; at p=0.25 InOut gives 0.0625*2.5=0.15625. p is pasted as
// text, three times for InOut, so it must be a single call or a bracketed term.
std::string transition_ease(TransitionEasing easing, std::string_view p) {
    switch (easing) {
        case TransitionEasing::Linear:
            return std::string(p);
        case TransitionEasing::Out:
            return fill_template("(1-pow(1-{0},3))", {p});
        case TransitionEasing::InOut:
            return fill_template("({0}*{0}*(3-2*{0}))", {p});
    }
    return std::string(p);
}

std::optional<std::string> transition_zoom_factor(const RegionTransition& transition, double start,
                                                  double life) {
    if (both_sides_none(transition)) return std::nullopt;
    const auto [in, out] = transition_durations(transition, life);
    std::vector<std::string> terms;
    if (transition_has_zoom(transition.in_kind) && in > 0) {
        const double zoom = clamp_value(transition.in_zoom, 1, 3);
        // A NaN zoom passes through the clamp, fails this comparison and adds no term.
        if (zoom > kLeastZoom)
            terms.push_back(fill_template(
                "{0}*(1-{1})",
                {fixed_text(zoom - 1, 4), transition_ease(transition.in_easing, progress_text(start, in))}));
    }
    if (transition_has_zoom(transition.out_kind) && out > 0) {
        const double zoom = clamp_value(transition.out_zoom, 1, 3);
        if (zoom > kLeastZoom)
            terms.push_back(fill_template(
                "{0}*{1}",
                {fixed_text(zoom - 1, 4),
                 transition_ease(transition.out_easing, progress_text(exit_start(start, life, out), out))}));
    }
    if (terms.empty()) return std::nullopt;
    return "1+" + joined(terms, "+");
}

// Offsets are fractions of the layer's size: an entrance from the left runs from -1 to 0, an exit
// to the right from 0 to 1. Entrance and exit terms on the same axis are added, which works
// because each is 0 while its side is at rest.
std::optional<SlideOffsets> transition_slide_offsets(const RegionTransition& transition, double start,
                                                     double life) {
    if (both_sides_none(transition)) return std::nullopt;
    const auto [in, out] = transition_durations(transition, life);
    SlideOffsets offsets;
    std::vector<std::string> xs;
    std::vector<std::string> ys;
    const auto add_term = [&](TransitionDirection direction, const std::string& term) {
        switch (direction) {
            case TransitionDirection::Left:
                // Each term is bracketed or a single function call, so the minus applies to all of
                // it.
                xs.push_back("-" + term);
                offsets.left = true;
                break;
            case TransitionDirection::Right:
                xs.push_back(term);
                offsets.right = true;
                break;
            case TransitionDirection::Up:
                ys.push_back("-" + term);
                offsets.up = true;
                break;
            case TransitionDirection::Down:
                ys.push_back(term);
                offsets.down = true;
                break;
        }
    };
    bool any_term = false;
    if (transition_has_slide(transition.in_kind) && in > 0) {
        add_term(transition.in_direction,
                 fill_template("(1-{0})", {transition_ease(transition.in_easing, progress_text(start, in))}));
        any_term = true;
    }
    if (transition_has_slide(transition.out_kind) && out > 0) {
        add_term(transition.out_direction,
                 transition_ease(transition.out_easing, progress_text(exit_start(start, life, out), out)));
        any_term = true;
    }
    if (!any_term) return std::nullopt;
    if (!xs.empty()) offsets.x = joined(xs, "+");
    if (!ys.empty()) offsets.y = joined(ys, "+");
    return offsets;
}

// Moves the corner back by half the growth to keep the centre still: pos 100, size 400 and zoom
// 1.5 give 100-400*0.5/2=0, and the 600 pixel layer is still centred on 300. The single quotes
// keep the commas of clip and pow from ending the filter.
std::string overlay_position_expr(std::int64_t pos, std::int64_t size, std::optional<std::string_view> zoom,
                                  std::optional<std::string_view> slide) {
    std::string text = integer_text(pos);
    if (zoom) text += fill_template("-({0}*(({1})-1))/2", {integer_text(size), *zoom});
    if (slide) text += fill_template("+({0})*{1}", {*slide, integer_text(size)});
    return "'" + text + "'";
}

// Here the dimension is measured after zooming, so dividing by the zoom recovers the resting size
// once the padding is taken off. With pos 100, dimension 640, pad2 40 and zoom 1.5 it is
// 100-(600-400)/2=0. The slide uses the constant size, so its distance does not change with the
// zoom.
std::string layer_position_expr(std::int64_t pos, std::string_view dimension, std::int64_t pad2,
                                std::int64_t size, std::optional<std::string_view> zoom,
                                std::optional<std::string_view> slide) {
    std::string text = integer_text(pos);
    if (zoom)
        text += fill_template("-(({0}-{1})-(({0}-{1})/({2})))/2", {dimension, integer_text(pad2), *zoom});
    if (slide) text += fill_template("+({0})*{1}", {*slide, integer_text(size)});
    return "'" + text + "'";
}

std::pair<std::string, std::string> asset_overlay_positions(const std::optional<RegionTransition>& transition,
                                                            double start_seconds, double end_seconds,
                                                            std::int64_t w, std::int64_t h, std::int64_t x,
                                                            std::int64_t y, std::int64_t pad) {
    // Without movement the positions are bare integers, not quoted expressions.
    const auto fixed = [&] { return std::pair{integer_text(x), integer_text(y)}; };
    if (!transition) return fixed();
    // An end at or before the start still leaves a life of 0.05 seconds.
    const double life = max_of(end_seconds - start_seconds, 0.05);
    const auto zoom = transition_zoom_factor(*transition, start_seconds, life);
    const auto slide = transition_slide_offsets(*transition, start_seconds, life);
    if (!zoom && !slide) return fixed();
    // These views point into slide's strings, so slide must stay alive and unchanged until both
    // positions are built.
    const auto slide_x = slide ? std::optional<std::string_view>(slide->x) : std::nullopt;
    const auto slide_y = slide ? std::optional<std::string_view>(slide->y) : std::nullopt;
    const std::int64_t pad2 = saturating_double(pad);
    return {layer_position_expr(x, "w", pad2, w, zoom, slide_x),
            layer_position_expr(y, "h", pad2, h, zoom, slide_y)};
}

}  // namespace qv::editor
