#pragma once
// The pieces of a merge and the transitions that join them; an edit's scene transitions use the same
// record. A merge item keeps its segments exactly as the interface sent them (texts untrimmed).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/records.h"

namespace qv::merge {

enum class SceneTransitionKind {
    Fade,
    FadeBlack,
    FadeWhite,
    Dissolve,
    WipeLeft,
    WipeRight,
    SlideLeft,
    SlideRight,
    CircleOpen,
    ZoomIn,
    Pixelize,
    SmoothLeft,
};
constexpr auto json_enum(SceneTransitionKind) {
    return records::enum_names<SceneTransitionKind>(
               "SceneTransitionKind", "fade", "fadeBlack", "fadeWhite", "dissolve", "wipeLeft", "wipeRight",
               "slideLeft", "slideRight", "circleOpen", "zoomIn", "pixelize", "smoothLeft")
        .also_unit_objects();
}

// ffmpeg's xfade name of a kind: "fadeblack", "wipeleft", …
std::string_view xfade_transition_name(SceneTransitionKind kind);

struct SceneTransition {
    SceneTransitionKind kind{};
    double duration = 0;  // seconds

    bool operator==(const SceneTransition&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<SceneTransition>("SceneTransition",
                                                field("kind", &SceneTransition::kind).required(),
                                                field("duration", &SceneTransition::duration).required());
    }
};

struct MergeSegment {
    std::string source_rel;            // relative to the content folder, as the source item's fileName
    std::optional<std::string> start;  // a time text for parse_timecode_seconds; absent or blank: the start
    std::optional<std::string> end;    // absent or blank: the source's end
    std::optional<SceneTransition> transition_to_next;  // ignored on the last piece
    std::optional<double> speed;                        // absent, zero or negative: 1

    bool operator==(const MergeSegment&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<MergeSegment>(
            "MergeSegment",                                                              //
            field("sourceRel", &MergeSegment::source_rel).required(),                    //
            field("start", &MergeSegment::start),                                        // null when absent
            field("end", &MergeSegment::end),                                            // null when absent
            field("transitionToNext", &MergeSegment::transition_to_next).omit_absent(),  //
            field("speed", &MergeSegment::speed).omit_absent());
    }
};

// The output size of a merge, read and written as [width, height].
struct MergeTarget {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const MergeTarget&) const = default;
};

// Seconds of a cut point: "75", "75.5" and "-2" as they stand, else "m:s" or "h:m:s" (1:02:03.5 is
// 3723.5). Blank, any other shape, or a part that is not a finite number give nothing.
std::optional<double> parse_timecode_seconds(std::string_view text);

// A stored item's "mergeSegments": null is no merge; one bad segment fails the whole list.
Result<std::optional<std::vector<MergeSegment>>> read_stored_merge_segments(const Json& value);

}  // namespace qv::merge

namespace qv::records {

template <>
struct JsonRead<merge::MergeTarget> {
    static Result<merge::MergeTarget> read(const Json& value);
};

template <>
struct JsonWrite<merge::MergeTarget> {
    static Json write(const merge::MergeTarget& target) { return Json::array({target.width, target.height}); }
};

}  // namespace qv::records
