/*
 * Checks how caption jobs are read from JSON and written back, with the exact texts for refused
 * input and the exact bytes of the output. The helpers splice extra members into a minimal job or
 * its style, and the result goes through the JSON parser into the stored job reader. Reading
 * accepts objects as well as arrays in field order, fills in defaults and drops unknown keys.
 * Writing puts out a fixed key order with absent values as null. The picture lists that go in and
 * out with a job have their own checks at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "caption_burn/caption_job.h"
#include "records/records.h"

namespace qv::caption_burn {
namespace {

using records::DuplicateKeys;

// Duplicate keys are kept by default so that they reach the reader, which is what reports them; a
// parser that merged them would hide the "duplicate field" cases. Text that doesn't parse fails
// the test and yields null.
Json parse(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::Keep) {
    auto parsed = records::parse_json(text, duplicates);
    EXPECT_TRUE(parsed) << parsed.error_text();
    return parsed ? parsed.value() : Json();
}

// Holds just the four style members without a default, so whatever else appears in a read style
// was filled in by the reader.
constexpr const char* kStyle =
    R"({"fontFamily": "Inter", "fontSize": 64, "baseColor": "#FFFFFF", "highlightColor": "#00FF00"})";

// Puts the members after the style at the job's top level. With none given the comma is left out
// too, as JSON allows no trailing one.
std::string job_with(std::string_view members) {
    return std::string(R"({"sourceRel": "a.mp4", "segments": [], "style": )") + kStyle +
           (members.empty() ? "" : ", ") + std::string(members) + "}";
}

std::string style_with(std::string_view members) {
    std::string style = kStyle;
    // Removes the closing brace so that members can be added inside the style; the "}}" at the end
    // closes style and job. The members may not be empty, or a dangling comma would remain.
    style.pop_back();
    return R"({"sourceRel": "a.mp4", "segments": [], "style": )" + style + ", " + std::string(members) + "}}";
}

// A job that is read without error gives "read", which matches none of the expected texts, so a
// missing refusal shows up as a mismatch.
std::string refusal(std::string_view text) {
    auto job = read_stored_caption_job(parse(text));
    return job ? "read" : job.error_text();
}

TEST(CaptionJob, RefusalTexts) {
    struct Case {
        std::string json;
        const char* text;
    };
    // Numbers are strict: 700.0 is refused for an integer field although it is whole. Null is
    // refused where a member has a default but no empty state, as with borderColor. In array form
    // a job has nine places, so one value is too few and ten are too many.
    const Case cases[] = {
        {R"({"sourceRel": "a.mp4", "segments": []})", "missing field `style`"},
        {R"({"style": {}})", "missing field `fontFamily`"},  // values are read before the end check
        {R"({})", "missing field `sourceRel`"},
        {style_with(R"("fontWeight": 700.0)"), "invalid type: floating point `700.0`, expected u32"},
        {style_with(R"("fontWeight": 700.5)"), "invalid type: floating point `700.5`, expected u32"},
        {style_with(R"("fontWeight": -1)"), "invalid value: integer `-1`, expected u32"},
        {style_with(R"("borderColor": null)"), "invalid type: null, expected a string"},
        {style_with(R"("highlightBoxRadius": "4")"), "invalid type: string \"4\", expected f64"},
        {job_with(R"("wordsPerChunk": null)"), "invalid type: null, expected u32"},
        {job_with(R"("highlight": "yes")"), "invalid type: string \"yes\", expected a boolean"},
        {job_with(R"("keyframes": [{"time": 0, "x": 0.5}])"), "missing field `y`"},
        {job_with(R"("frames": [["cap_0000.png", 0]])"),
         "invalid length 2, expected struct CaptionFrameRef with 3 elements"},
        {R"({"sourceRel": "a.mp4", "segments": [{"start": 0, "end": 1, "text": "x", "words": [{"start": 0, "end": 1}]}], "style": {}})",
         "missing field `text`"},
        {R"({"sourceRel": "a.mp4", "segments": [{"start": 0, "end": 1}]})", "missing field `text`"},
        {R"({"sourceRel": "a.mp4", "sourceRel": "b.mp4", "segments": []})", "duplicate field `sourceRel`"},
        {style_with(R"("italic": true, "italic": false)"), "duplicate field `italic`"},
        {R"(["a.mp4"])", "invalid length 1, expected struct CaptionJob with 9 elements"},
        {std::string(R"(["a.mp4", [], )") + kStyle + R"(, [], 3, 1, false, null, [], 0])",
         "invalid length 10, expected fewer elements in array"},
        {R"("a.mp4")", "invalid type: string \"a.mp4\", expected struct CaptionJob"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.json), c.text) << c.json;
}

TEST(CaptionJob, DefaultsAreWrittenWithEveryKeyAndAbsentValuesAsNull) {
    // The unknown "extra" member is no error, and it is missing from the text written below.
    auto job = read_stored_caption_job(parse(job_with(R"("extra": {"kept": false})")));
    ASSERT_TRUE(job) << job.error_text();
    // Two layers: the result tells whether reading worked, the optional inside it whether there
    // was a job at all.
    ASSERT_TRUE(*job);
    const CaptionJob& read = **job;
    EXPECT_EQ(read.words_per_chunk, 3u);
    EXPECT_EQ(read.max_lines, 1u);
    EXPECT_EQ(read.style.font_weight, 600u);
    EXPECT_EQ(read.style.border_color, "#000000");
    // Fields that hold fractions are written with a decimal point even when whole, so the 64 that
    // was read comes out as 64.0, while integer fields such as fontWeight stay plain.
    EXPECT_EQ(
        records::write_compact(read),
        R"({"sourceRel":"a.mp4","segments":[],"style":{"fontFamily":"Inter","fontSize":64.0,"fontWeight":600,)"
        R"("italic":false,"uppercase":false,"baseColor":"#FFFFFF","highlightColor":"#00FF00","borderWidth":0.0,)"
        R"("borderColor":"#000000","highlightScale":1.0,"highlightBoxColor":null,"highlightBoxRadius":null,)"
        R"("highlightBoxOpacity":null,"captionBoxColor":null,"captionBoxRadius":null,"captionBoxOpacity":null,)"
        R"("shadowColor":null,"shadowBlur":null,"shadowOffsetX":null,"shadowOffsetY":null,"shadowOpacity":null},)"
        R"("keyframes":[],"wordsPerChunk":3,"maxLines":1,"highlight":false,"fontName":null,"frames":[]})");

    // The array form of three values reads like the object with those keys.
    auto array = read_stored_caption_job(parse(std::string(R"([" a.mp4 ", [], )") + kStyle + "]"));
    ASSERT_TRUE(array) << array.error_text();
    EXPECT_EQ((*array)->source_rel, " a.mp4 ");
    EXPECT_EQ((*array)->style, read.style);

    // A stored null means there is no caption job: it reads without error and gives an empty
    // optional.
    auto none = read_stored_caption_job(Json(nullptr));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(CaptionJob, NestedRecordsKeepWhatTheyAreGiven) {
    auto job = read_stored_caption_job(parse(
        std::string(R"({"sourceRel": "a.mp4", "style": )") + kStyle +
        R"(, "segments": [{"start": 0, "end": 1.5, "text": "Olá mundo", "unknown": 1}],)"
        R"("keyframes": [{"time": 0, "x": 0.5, "y": 0.8, "color": "#FF0000"}, {"time": 1, "x": 0.5, "y": 0.2, "color": null}],)"
        R"("wordsPerChunk": 0, "highlight": true, "fontName": null})"));
    ASSERT_TRUE(job) << job.error_text();
    const CaptionJob& read = **job;
    // Zero words per chunk is kept as given; the reader neither corrects it nor falls back to the
    // default of 3.
    EXPECT_EQ(read.words_per_chunk, 0u);
    EXPECT_FALSE(read.keyframes[1].color);
    // The unknown segment member is gone, and the words that were left out are written as an empty
    // list.
    EXPECT_EQ(records::write_compact(read.segments),
              R"([{"start":0.0,"end":1.5,"text":"Olá mundo","words":[]}])");
    EXPECT_EQ(records::write_compact(read.keyframes[1]), R"({"time":1.0,"x":0.5,"y":0.2,"color":null})");
    EXPECT_FALSE(read.style.highlight_box_color);
    // An explicit null is fine for highlightBoxColor because the field is optional, and it reads
    // the same as leaving the key out.
    auto boxed =
        read_stored_caption_job(parse(style_with(R"("highlightBoxColor": null, "fontWeight": 700)")));
    ASSERT_TRUE(boxed) << boxed.error_text();
    EXPECT_FALSE((*boxed)->style.highlight_box_color);
    EXPECT_EQ((*boxed)->style.font_weight, 700u);
}

TEST(CaptionFrames, InputsAndReferences) {
    // Object and array entries may be mixed in one list; the array form takes base64, start and
    // end in that order.
    auto inputs = deserialize_caption_frame_inputs(
        parse(R"([{"base64": "iVBORw0KGgo=", "start": 0, "end": 1.5}, ["AAAA", 2, 3]])"));
    ASSERT_TRUE(inputs) << inputs.error_text();
    ASSERT_EQ(inputs->size(), 2u);
    EXPECT_EQ((*inputs)[1].base64, "AAAA");
    EXPECT_EQ(deserialize_caption_frame_inputs(parse(R"({"base64": "AAAA"})")).error_text(),
              "invalid type: map, expected a sequence");
    // Key order in the text doesn't matter: "end" and "start" are both there, and only the absent
    // member is named.
    EXPECT_EQ(deserialize_caption_frame_inputs(parse(R"([{"end": 1, "start": 0}])")).error_text(),
              "missing field `base64`");
    EXPECT_EQ(deserialize_caption_frame_inputs(parse(R"([{"base64": "AAAA", "end": 1}])")).error_text(),
              "missing field `start`");

    const std::vector<CaptionFrameRef> frames = {{"cap_0000.png", 0, 1.25}, {"cap_0001.png", 1.25, 2}};
    EXPECT_EQ(
        serialize_caption_frames(frames),
        R"([{"file":"cap_0000.png","start":0.0,"end":1.25},{"file":"cap_0001.png","start":1.25,"end":2.0}])");
    // The pretty form indents by two spaces, keeps the same key order and number format as the
    // compact one, and ends without a line break.
    EXPECT_EQ(serialize_caption_frames_pretty({frames[0]}),
              "[\n  {\n    \"file\": \"cap_0000.png\",\n    \"start\": 0.0,\n    \"end\": 1.25\n  }\n]");
    EXPECT_EQ(serialize_caption_frames({}), "[]");
}

}  // namespace
}  // namespace qv::caption_burn
