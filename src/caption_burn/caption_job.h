#pragma once
// A caption burn job as a library item keeps it in "captionJob", and the caption pictures that edits
// and chat boxes refer to. Every key is written, always, in declaration order: an absent optional as
// null, an empty list as []. A key given twice in one object is refused (the library parses its file
// keeping repeated keys for that).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/records.h"

namespace qv::caption_burn {

struct CaptionWord {
    double start = 0;  // seconds on the source's time line
    double end = 0;
    std::string text;

    bool operator==(const CaptionWord&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<CaptionWord>("CaptionWord", field("start", &CaptionWord::start).required(),
                                            field("end", &CaptionWord::end).required(),
                                            field("text", &CaptionWord::text).required());
    }
};

struct CaptionSegment {
    double start = 0;
    double end = 0;
    std::string text;
    std::vector<CaptionWord> words;  // in spoken order

    bool operator==(const CaptionSegment&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<CaptionSegment>(
            "CaptionSegment", field("start", &CaptionSegment::start).required(),
            field("end", &CaptionSegment::end).required(), field("text", &CaptionSegment::text).required(),
            field("words", &CaptionSegment::words));
    }
};

// Colours are CSS colour texts as the interface writes them; sizes are for a 1920-pixel-high frame.
struct CaptionStyle {
    std::string font_family;
    double font_size = 0;
    std::uint32_t font_weight = 600;
    bool italic = false;
    bool uppercase = false;
    std::string base_color;
    std::string highlight_color;
    double border_width = 0;
    std::string border_color = "#000000";
    double highlight_scale = 1.0;
    std::optional<std::string> highlight_box_color;
    std::optional<double> highlight_box_radius;
    std::optional<double> highlight_box_opacity;
    std::optional<std::string> caption_box_color;
    std::optional<double> caption_box_radius;
    std::optional<double> caption_box_opacity;
    std::optional<std::string> shadow_color;
    std::optional<double> shadow_blur;
    std::optional<double> shadow_offset_x;
    std::optional<double> shadow_offset_y;
    std::optional<double> shadow_opacity;

    bool operator==(const CaptionStyle&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using S = CaptionStyle;
        return records::record<S>("CaptionStyle",                                           //
                                  field("fontFamily", &S::font_family).required(),          //
                                  field("fontSize", &S::font_size).required(),              //
                                  field("fontWeight", &S::font_weight),                     //
                                  field("italic", &S::italic),                              //
                                  field("uppercase", &S::uppercase),                        //
                                  field("baseColor", &S::base_color).required(),            //
                                  field("highlightColor", &S::highlight_color).required(),  //
                                  field("borderWidth", &S::border_width),                   //
                                  field("borderColor", &S::border_color),                   //
                                  field("highlightScale", &S::highlight_scale),             //
                                  field("highlightBoxColor", &S::highlight_box_color),      //
                                  field("highlightBoxRadius", &S::highlight_box_radius),    //
                                  field("highlightBoxOpacity", &S::highlight_box_opacity),  //
                                  field("captionBoxColor", &S::caption_box_color),          //
                                  field("captionBoxRadius", &S::caption_box_radius),        //
                                  field("captionBoxOpacity", &S::caption_box_opacity),      //
                                  field("shadowColor", &S::shadow_color),                   //
                                  field("shadowBlur", &S::shadow_blur),                     //
                                  field("shadowOffsetX", &S::shadow_offset_x),              //
                                  field("shadowOffsetY", &S::shadow_offset_y),              //
                                  field("shadowOpacity", &S::shadow_opacity));
    }
};

// Where the caption stands (its centre, as fractions of the frame) and which colour it takes from
// `time` on; the list is kept in the order given.
struct CaptionPosKeyframe {
    double time = 0;
    double x = 0;
    double y = 0;
    std::optional<std::string> color;

    bool operator==(const CaptionPosKeyframe&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<CaptionPosKeyframe>(
            "CaptionPosKeyframe", field("time", &CaptionPosKeyframe::time).required(),
            field("x", &CaptionPosKeyframe::x).required(), field("y", &CaptionPosKeyframe::y).required(),
            field("color", &CaptionPosKeyframe::color));
    }
};

// One caption picture as the interface sends it (never stored): PNG bytes in standard base64.
struct CaptionFrameInput {
    std::string base64;
    double start = 0;
    double end = 0;

    bool operator==(const CaptionFrameInput&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<CaptionFrameInput>("CaptionFrameInput",
                                                  field("base64", &CaptionFrameInput::base64).required(),
                                                  field("start", &CaptionFrameInput::start).required(),
                                                  field("end", &CaptionFrameInput::end).required());
    }
};

// One stored caption or chat picture: a file name inside the job folder and when it shows.
struct CaptionFrameRef {
    std::string file;
    double start = 0;
    double end = 0;

    bool operator==(const CaptionFrameRef&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<CaptionFrameRef>("CaptionFrameRef",
                                                field("file", &CaptionFrameRef::file).required(),
                                                field("start", &CaptionFrameRef::start).required(),
                                                field("end", &CaptionFrameRef::end).required());
    }
};

struct CaptionJob {
    std::string source_rel;  // relative to the content folder, kept exactly as sent
    std::vector<CaptionSegment> segments;
    CaptionStyle style;
    std::vector<CaptionPosKeyframe> keyframes;  // ascending by time as sent; nothing sorts them
    std::uint32_t words_per_chunk = 3;
    std::uint32_t max_lines = 1;
    bool highlight = false;
    std::optional<std::string> font_name;  // set by start_caption when it stores an uploaded font
    std::vector<CaptionFrameRef> frames;

    bool operator==(const CaptionJob&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<CaptionJob>("CaptionJob",                                            //
                                           field("sourceRel", &CaptionJob::source_rel).required(),  //
                                           field("segments", &CaptionJob::segments).required(),     //
                                           field("style", &CaptionJob::style).required(),           //
                                           field("keyframes", &CaptionJob::keyframes),              //
                                           field("wordsPerChunk", &CaptionJob::words_per_chunk),    //
                                           field("maxLines", &CaptionJob::max_lines),               //
                                           field("highlight", &CaptionJob::highlight),              //
                                           field("fontName", &CaptionJob::font_name),               //
                                           field("frames", &CaptionJob::frames));
    }
};

// A stored item's "captionJob": null is no job.
Result<std::optional<CaptionJob>> read_stored_caption_job(const Json& value);

// The "frames" argument of the caption commands: a list of CaptionFrameInput.
Result<std::vector<CaptionFrameInput>> deserialize_caption_frame_inputs(const Json& value);

// A caption picture list as its own document ("captions.json"): compact, or with a two-space indent.
std::string serialize_caption_frames(const std::vector<CaptionFrameRef>& frames);
std::string serialize_caption_frames_pretty(const std::vector<CaptionFrameRef>& frames);

}  // namespace qv::caption_burn
