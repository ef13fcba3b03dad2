/*
 * Feeds hand-built JSON to transcript_from_whisper_output and checks the transcript, without
 * running a program. The cases cover how tokens join into words, when an alignment time replaces a
 * token's own start, and how wrongly typed values turn into empty or zero fields instead of
 * errors.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "whisper/runner/whisper_json.h"

namespace qv::whisper {
namespace {

// `from` and `to` are milliseconds but `dtw` is hundredths of a second, so 210 means 2.1 s; -1
// stands for no alignment time.
Json token(const char* text, double from, double to, double dtw = -1) {
    return Json{{"text", text}, {"offsets", {{"from", from}, {"to", to}}}, {"t_dtw", dtw}};
}

TEST(WhisperOutput, SegmentsAndWords) {
    // Mixed in are a token that is a number, an end that is text, a text that is a number and a
    // segment that is a string.
    Json output = {{"result", {{"language", "en"}}},
                   {"transcription",
                    {{{"offsets", {{"from", 1000}, {"to", 2500}}},
                      {"text", "  Hello there "},
                      {"tokens",
                       {token("[_BEG_]", 0, 0), token(" Hel", 1500, 1700, 3160), token("lo", 1700, 1900),
                        token("   ", 1900, 2000), token(" there", 2000, 2400, 210), 5}}},
                     {{"offsets", {{"from", 2500}, {"to", "x"}}}, {"text", 7}},
                     "odd"}}};
    const TranscriptResult transcript = transcript_from_whisper_output(output, true);
    EXPECT_EQ(transcript.language, "en");
    // Taken from the first segment's end, as the later ones have no usable one.
    EXPECT_DOUBLE_EQ(transcript.duration_seconds, 2.5);
    ASSERT_EQ(transcript.segments.size(), 3u);
    const auto& first = transcript.segments[0];
    EXPECT_EQ(first.text, "Hello there");
    EXPECT_DOUBLE_EQ(first.start, 1.0);
    // The marker and the blank token make no word, and "lo" joins " Hel" because it has no leading
    // space.
    ASSERT_EQ(first.words.size(), 2u);
    EXPECT_EQ(first.words[0].text, "Hello");
    // Less the 30 s window that is 1.6 s, close enough to the offset to be used.
    EXPECT_NEAR(first.words[0].start, 1.6, 1e-9);  // 31.6 s lies a window away from 1.5 s
    EXPECT_DOUBLE_EQ(first.words[0].end, 1.9);
    EXPECT_EQ(first.words[1].text, "there");
    EXPECT_NEAR(first.words[1].start, 2.1, 1e-9);
    EXPECT_DOUBLE_EQ(first.words[1].end, 2.4);
    EXPECT_EQ(transcript.segments[1].text, "");
    // An unreadable end becomes 0 even though the segment starts at 2.5 s.
    EXPECT_DOUBLE_EQ(transcript.segments[1].end, 0);
    EXPECT_DOUBLE_EQ(transcript.segments[2].start, 0);

    EXPECT_TRUE(transcript_from_whisper_output(output, false).segments[0].words.empty());
}

TEST(WhisperOutput, ShortWordsAndFarDtwTimes) {
    Json output = {{"transcription",
                    {{{"offsets", {{"from", 0}, {"to", 1000}}},
                      {"tokens", {token(" a", 500, 500, 1500), token(" b", 800, 700)}}}}}};
    const auto words = transcript_from_whisper_output(output, true).segments.at(0).words;
    ASSERT_EQ(words.size(), 2u);
    EXPECT_DOUBLE_EQ(words[0].start, 0.5);  // 15 s is neither near nor a window away
    // A word lasts at least 0.02 s: the first has no length of its own, and the second ends before
    // it starts, so 0.8 becomes 0.82.
    EXPECT_DOUBLE_EQ(words[0].end, 0.52);
    EXPECT_DOUBLE_EQ(words[1].end, 0.82);
}

TEST(WhisperOutput, OtherShapes) {
    const TranscriptResult only_language =
        transcript_from_whisper_output(Json{{"result", {{"language", "pt"}}}}, true);
    EXPECT_EQ(only_language.language, "pt");
    EXPECT_TRUE(only_language.segments.empty());
    EXPECT_DOUBLE_EQ(only_language.duration_seconds, 0);
    // An array at the top level gives an empty transcript.
    EXPECT_EQ(transcript_from_whisper_output(Json::array({1, 2}), true).language, "");
    EXPECT_TRUE(transcript_from_whisper_output(Json{{"transcription", 3}}, true).segments.empty());
}

}  // namespace
}  // namespace qv::whisper
