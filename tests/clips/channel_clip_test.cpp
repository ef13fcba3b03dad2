/*
 * Pins how a page of clips is written as JSON and how single values are read out of parsed JSON.
 * The written form is compared as text, so key order counts too. The readers answer with no value,
 * not an error, when a member is absent or has the wrong type.
 */
#include "clips/channel_clip.h"

#include <gtest/gtest.h>

namespace qv::clips {
namespace {

TEST(ChannelClipRecord, WritesEveryKeyInOrderWithNullsForAbsentValues) {
    ChannelClip clip;
    clip.id = "c1";
    clip.platform = "kick";
    clip.play_url = "https://clips.example/c1.mp4";
    clip.url = "https://kick.com/canal/clips/c1";
    clip.views = 12;
    clip.duration_seconds = 30;
    clip.creator = "";
    // creator is set to empty text and is written as such, while category was never set and
    // becomes null. The two must stay distinct in the output.
    ChannelClipPage page{{clip}, std::nullopt};
    EXPECT_EQ(
        dump_compact(to_json(page)),
        R"({"clips":[{"id":"c1","platform":"kick","slug":null,"playUrl":"https://clips.example/c1.mp4",)"
        R"("url":"https://kick.com/canal/clips/c1","title":"","views":12,"durationSeconds":30.0,)"
        R"("createdAt":"","thumbnail":null,"creator":"","category":null}],"cursor":null})");
    page.cursor = "next";
    page.clips.clear();
    EXPECT_EQ(dump_compact(to_json(page)), R"({"clips":[],"cursor":"next"})");
}

TEST(ChannelClipRecord, MembersAreReadByTheBrowsersRules) {
    // big is the largest signed 64-bit value and too_big is one above it: whole_number_member
    // refuses the latter, while number_member gives it as a double. 12.0 is refused as a whole
    // number because it is parsed as a fraction.
    const Json object = Json::parse(R"({
        "text": "a", "empty": "", "number_text": "12", "int": -5, "big": 9223372036854775807,
        "too_big": 9223372036854775808, "fraction": 12.5, "whole_fraction": 12.0, "null": null,
        "nested": {"name": "", "n": 1}})");
    EXPECT_EQ(text_member(object, "text"), "a");
    EXPECT_EQ(text_member(object, "empty"), std::nullopt);
    EXPECT_EQ(text_member(object, "int"), std::nullopt);
    EXPECT_EQ(text_member(object, "absent"), std::nullopt);
    EXPECT_EQ(text_member(Json::array(), "text"), std::nullopt);

    EXPECT_EQ(whole_number_member(object, "int"), -5);
    EXPECT_EQ(whole_number_member(object, "big"), INT64_MAX);
    EXPECT_EQ(whole_number_member(object, "too_big"), std::nullopt);
    EXPECT_EQ(whole_number_member(object, "fraction"), std::nullopt);
    EXPECT_EQ(whole_number_member(object, "whole_fraction"), std::nullopt);
    EXPECT_EQ(whole_number_member(object, "number_text"), std::nullopt);
    EXPECT_EQ(whole_number_member(object, "null"), std::nullopt);

    EXPECT_EQ(number_member(object, "fraction"), 12.5);
    EXPECT_EQ(number_member(object, "int"), -5.0);
    EXPECT_EQ(number_member(object, "too_big"), 9223372036854775808.0);
    EXPECT_EQ(number_member(object, "number_text"), std::nullopt);

    // text_at keeps empty text, which text_member treats as absent. A path that runs through a
    // text or a missing key gives no value.
    EXPECT_EQ(text_at(object, "/nested/name"), "");
    EXPECT_EQ(text_at(object, "/nested/n"), std::nullopt);
    EXPECT_EQ(text_at(object, "/text/name"), std::nullopt);
    EXPECT_EQ(text_at(object, "/absent/name"), std::nullopt);
}

}  // namespace
}  // namespace qv::clips
