/*
 * Computes animation curves as plain numbers. Both public functions translate their own enum into
 * one shared set of curves, so a transition and a zoom key of the same shape give equal values,
 * and the clamping of p happens in one place.
 */
#include "editor/motion.h"

namespace qv::editor {

namespace {

enum class Curve { Linear, Accelerating, Decelerating, Smooth, Step };

double curve_value(Curve curve, double p) {
    if (!(p > 0)) p = 0;  // NaN starts the animation too
    if (p > 1) p = 1;
    switch (curve) {
        case Curve::Linear:
            return p;
        case Curve::Accelerating:
            return p * p * p;
        case Curve::Decelerating: {
            const double rest = 1 - p;
            // Fast at first, then slowing: halfway through, 1 − 0.125 = 0.875 is already covered.
            return 1 - rest * rest * rest;
        }
        case Curve::Smooth:
            // The slope is zero at both ends: p = 0.25 gives 0.0625 × 2.5 = 0.15625.
            return p * p * (3 - 2 * p);
        case Curve::Step:
            return p < 1 ? 0 : 1;
    }
    return p;
}

}  // namespace

double easing_value(TransitionEasing easing, double p) {
    switch (easing) {
        case TransitionEasing::Linear:
            return curve_value(Curve::Linear, p);
        case TransitionEasing::Out:
            return curve_value(Curve::Decelerating, p);
        case TransitionEasing::InOut:
            return curve_value(Curve::Smooth, p);
    }
    // Reached only by a value outside the enum, which is treated as linear.
    return curve_value(Curve::Linear, p);
}

double zoom_ease_value(ZoomEase ease, double p) {
    switch (ease) {
        case ZoomEase::Linear:
            return curve_value(Curve::Linear, p);
        case ZoomEase::In:
            return curve_value(Curve::Accelerating, p);
        case ZoomEase::Out:
            return curve_value(Curve::Decelerating, p);
        case ZoomEase::InOut:
            return curve_value(Curve::Smooth, p);
        case ZoomEase::Hold:
            return curve_value(Curve::Step, p);
    }
    return curve_value(Curve::Linear, p);
}

}  // namespace qv::editor
