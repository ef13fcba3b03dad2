/*
 * Checks how merge segments are read from JSON, written back and refused, and how the time texts
 * in them turn into seconds. Sample JSON goes through a parse helper, then to the records reader
 * or to the reader of stored segments, and the outcome is compared as a value, as compact JSON or
 * as an exact error text. The wording of those errors and the key order of the written JSON are
 * therefore fixed by the tests. The cases share no state and need neither files nor ffmpeg.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "merge/segment.h"
#include "records/records.h"

namespace qv::merge {
namespace {

// LastWins lets a later key replace an earlier one, while Keep leaves both for the reader to find.
// A failed parse is recorded and yields null.
Json parse(std::string_view text, records::DuplicateKeys duplicates = records::DuplicateKeys::LastWins) {
    auto parsed = records::parse_json(text, duplicates);
    EXPECT_TRUE(parsed) << parsed.error_text();
    return parsed ? parsed.value() : Json();
}

TEST(Timecode, ReadsSecondsMinutesAndHours) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Parts are folded by 60: 1:02:03.5 is 3600 + 120 + 3.5 = 3723.5. Blanks are trimmed at the
    // ends but refused after a colon. 1e400 overflows a double and is refused like inf and nan, so
    // an accepted time is finite.
    const Case cases[] = {
        {"90", 90},
        {"1:30", 90},
        {"1:30:00", 5400},
        {"1:02:03.5", 3723.5},
        {"02:03", 123},
        {" 75.5\t", 75.5},
        {"-2", -2},
        {"+2", 2},
        {"1e3", 1000},
        {".5", 0.5},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1:x", std::nullopt},
        {"1: 30", std::nullopt},
        {"1:", std::nullopt},
        {":30", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
        {"1:inf", std::nullopt},
        {"+-2", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_timecode_seconds(c.text), c.seconds) << '"' << c.text << '"';
}

TEST(SceneTransition, NamesItsXfadeTransitions) {
    const char* names[] = {"fade",      "fadeblack",  "fadewhite",  "dissolve", "wipeleft", "wiperight",
                           "slideleft", "slideright", "circleopen", "zoomin",   "pixelize", "smoothleft"};
    // The cast ties this table to the order of the enum: a kind inserted in the middle would shift
    // the names after it.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(xfade_transition_name(static_cast<SceneTransitionKind>(i)), names[i]) << i;
    // A kind may also come as an object with one key and a null value.
    auto read = records::read_json<SceneTransition>(parse(R"({"kind": {"zoomIn": null}, "duration": 1})"));
    ASSERT_TRUE(read) << read.error_text();
    EXPECT_EQ(xfade_transition_name(read->kind), "zoomin");
}

TEST(MergeSegment, WritesCutPointsAsNullAndLeavesOutAbsentTransitionAndSpeed) {
    // The path keeps its blanks, the unknown key is ignored and a null speed counts as absent.
    auto plain =
        records::read_json<MergeSegment>(parse(R"({"sourceRel": " a/a.mp4 ", "speed": null, "extra": 1})"));
    ASSERT_TRUE(plain) << plain.error_text();
    EXPECT_EQ(records::write_compact(*plain), R"({"sourceRel":" a/a.mp4 ","start":null,"end":null})");

    // In the array form the position decides the field, for the nested transition too. An empty
    // end stays "" and does not become null.
    auto full = records::read_json<MergeSegment>(parse(R"(["b.mp4", "0:10", "", ["wipeLeft", 0.5], 2])"));
    ASSERT_TRUE(full) << full.error_text();
    EXPECT_EQ(full->start, "0:10");
    EXPECT_EQ(full->end, "");
    EXPECT_EQ(records::write_compact(*full),
              R"({"sourceRel":"b.mp4","start":"0:10","end":"","transitionToNext":{"kind":"wipeLeft",)"
              R"("duration":0.5},"speed":2.0})");
}

TEST(MergeSegment, RefusalTexts) {
    struct Case {
        const char* json;
        const char* text;
    };
    // The stored value has to be a list, so a lone segment object is refused. A segment given as
    // an array may have neither too few nor too many elements, and the two get different texts.
    const Case cases[] = {
        {R"([{"start": "1:00"}])", "missing field `sourceRel`"},
        {R"([{"sourceRel": "a"}, {"sourceRel": 1}])", "invalid type: integer `1`, expected a string"},
        {R"([{"sourceRel": "a", "start": 60}])", "invalid type: integer `60`, expected a string"},
        {R"([{"sourceRel": "a", "speed": "2"}])", "invalid type: string \"2\", expected f64"},
        {R"([{"sourceRel": "a", "transitionToNext": {"kind": "none", "duration": 1}}])",
         "unknown variant `none`, expected one of `fade`, `fadeBlack`, `fadeWhite`, `dissolve`, `wipeLeft`, "
         "`wipeRight`, `slideLeft`, `slideRight`, `circleOpen`, `zoomIn`, `pixelize`, `smoothLeft`"},
        {R"([{"sourceRel": "a", "transitionToNext": {"kind": "fade"}}])", "missing field `duration`"},
        {R"([{"sourceRel": "a", "transitionToNext": ["fade", 1, 2]}])",
         "invalid length 3, expected fewer elements in array"},
        {R"([[]])", "invalid length 0, expected struct MergeSegment with 5 elements"},
        {R"([["a", null, null, null, null, null]])", "invalid length 6, expected fewer elements in array"},
        {R"({"sourceRel": "a"})", "invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_stored_merge_segments(parse(c.json)).error_text(), c.text) << c.json;
    // A stored null is valid and means that there is no list, which is kept apart from an error.
    auto none = read_stored_merge_segments(Json(nullptr));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    // Keep is needed here: under LastWins the first key would be gone before the reader could see
    // the duplicate.
    EXPECT_EQ(read_stored_merge_segments(
                  parse(R"([{"sourceRel": "a", "sourceRel": "b"}])", records::DuplicateKeys::Keep))
                  .error_text(),
              "duplicate field `sourceRel`");
}

TEST(MergeTarget, IsTwoWholeNumbersInAnArray) {
    auto target = records::read_json<MergeTarget>(parse("[1920, 1080]"));
    ASSERT_TRUE(target) << target.error_text();
    EXPECT_EQ(*target, (MergeTarget{1920, 1080}));
    EXPECT_EQ(records::write_compact(*target), "[1920,1080]");
    struct Case {
        const char* json;
        const char* text;
    };
    // 1920.0 is refused for its type although it is whole. -1 is an integer but out of range for
    // u32, hence "invalid value" instead of "invalid type".
    const Case cases[] = {
        {"[1920]", "invalid length 1, expected an array of length 2"},
        {"[1920, 1080, 1]", "invalid length 3, expected an array of length 2"},
        {R"({"width": 1920})", "invalid type: map, expected an array of length 2"},
        {"[1920.0, 1080]", "invalid type: floating point `1920.0`, expected u32"},
        {"[1920, -1]", "invalid value: integer `-1`, expected u32"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(records::read_json<MergeTarget>(parse(c.json)).error_text(), c.text);
}

}  // namespace
}  // namespace qv::merge
