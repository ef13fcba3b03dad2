#pragma once
// How a picture of an edit moves and is coloured: the in and out animation of a region, layer or chat
// box, the keyed zoom and pan inside a region, its colour grade, and the volume spans of a region's own
// video. Every field of the first four records has a default (an empty object is the neutral record);
// null in place of a field is refused, as for every editor record.
#include <vector>

#include "records/records.h"

namespace qv::editor {

enum class TransitionKind { None, Fade, Zoom, FadeZoom, Slide, FadeSlide };
constexpr auto json_enum(TransitionKind) {
    return records::enum_names<TransitionKind>("TransitionKind", "none", "fade", "zoom", "fadeZoom", "slide",
                                               "fadeSlide")
        .also_unit_objects();
}

enum class TransitionEasing { Linear, Out, InOut };
constexpr auto json_enum(TransitionEasing) {
    return records::enum_names<TransitionEasing>("TransitionEasing", "linear", "out", "inOut")
        .also_unit_objects();
}

enum class TransitionDirection { Left, Right, Up, Down };
constexpr auto json_enum(TransitionDirection) {
    return records::enum_names<TransitionDirection>("TransitionDirection", "left", "right", "up", "down")
        .also_unit_objects();
}

enum class ZoomEase { Linear, In, Out, InOut, Hold };
constexpr auto json_enum(ZoomEase) {
    return records::enum_names<ZoomEase>("ZoomEase", "linear", "in", "out", "inOut", "hold")
        .also_unit_objects();
}

// The value of an animation's curve at progress p (clamped to 0..1): linear p, "in" p³, "out"
// 1 − (1 − p)³, "inOut" p²(3 − 2p), "hold" 0 until p reaches 1.
double easing_value(TransitionEasing easing, double p);
double zoom_ease_value(ZoomEase ease, double p);

struct RegionTransition {
    TransitionKind in_kind = TransitionKind::None;
    double in_duration = 0.5;  // seconds
    TransitionEasing in_easing = TransitionEasing::Out;
    double in_zoom = 1.15;  // scale at the start of a zoom entry
    TransitionDirection in_direction = TransitionDirection::Left;
    TransitionKind out_kind = TransitionKind::None;
    double out_duration = 0.5;
    TransitionEasing out_easing = TransitionEasing::Out;
    double out_zoom = 1.15;  // scale at the end of a zoom exit
    TransitionDirection out_direction = TransitionDirection::Left;

    bool operator==(const RegionTransition&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using T = RegionTransition;
        return records::record<T>("RegionTransition",                      //
                                  field("inKind", &T::in_kind),            //
                                  field("inDuration", &T::in_duration),    //
                                  field("inEasing", &T::in_easing),        //
                                  field("inZoom", &T::in_zoom),            //
                                  field("inDirection", &T::in_direction),  //
                                  field("outKind", &T::out_kind),          //
                                  field("outDuration", &T::out_duration),  //
                                  field("outEasing", &T::out_easing),      //
                                  field("outZoom", &T::out_zoom),          //
                                  field("outDirection", &T::out_direction));
    }
};

// One key of a region's zoom: at `t` seconds into the scene the view is magnified `scale` times and
// centred on (x, y) of the picture the region cuts from; `ease` and `blur` shape the move into it.
struct ZoomKey {
    double t = 0;
    double scale = 1.0;
    double x = 0.5;
    double y = 0.5;
    ZoomEase ease = ZoomEase::InOut;
    double blur = 0;

    bool operator==(const ZoomKey&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<ZoomKey>("ZoomKey", field("t", &ZoomKey::t), field("scale", &ZoomKey::scale),
                                        field("x", &ZoomKey::x), field("y", &ZoomKey::y),
                                        field("ease", &ZoomKey::ease), field("blur", &ZoomKey::blur));
    }
};

struct RegionZoom {
    std::vector<ZoomKey> keys;  // written always, [] included

    bool operator==(const RegionZoom&) const = default;

    static constexpr auto json_record() {
        return records::record<RegionZoom>("RegionZoom", records::field("keys", &RegionZoom::keys));
    }
};

// CSS filter amounts; the defaults are the neutral values.
struct RegionGrade {
    double brightness = 1.0;
    double contrast = 1.0;
    double saturation = 1.0;
    double hue = 0;  // degrees
    double sepia = 0;
    double invert = 0;

    bool operator==(const RegionGrade&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using G = RegionGrade;
        return records::record<G>("RegionGrade", field("brightness", &G::brightness),
                                  field("contrast", &G::contrast), field("saturation", &G::saturation),
                                  field("hue", &G::hue), field("sepia", &G::sepia),
                                  field("invert", &G::invert));
    }
};

// A span of a region's own video (seconds of that video) with the level of its sound.
struct EditorRegionVideoRange {
    double start_seconds = 0;
    double end_seconds = 0;
    float volume = 0;

    bool operator==(const EditorRegionVideoRange&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using R = EditorRegionVideoRange;
        return records::record<R>(
            "EditorRegionVideoRange", field("startSeconds", &R::start_seconds).required(),
            field("endSeconds", &R::end_seconds).required(), field("volume", &R::volume).required());
    }
};

}  // namespace qv::editor
