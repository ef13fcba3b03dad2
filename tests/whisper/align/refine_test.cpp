/*
 * Runs the word-timing repairs on hand-made words and sound, and compares starts and ends to
 * within 1e-9 s. Table rows pass through words_at to become transcript words, the function under
 * test changes them in place, and expect_times compares them under the row's name. Onset detection
 * takes another path: bursts builds samples and detect_onsets returns times in seconds. Snapping
 * gets its onsets written by hand, so a failure there cannot come from the detector.
 */
#include "whisper/align/refine.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::whisper {
namespace {

struct Times {
    double start;
    double end;
};

std::vector<TranscriptWord> words_at(const std::vector<Times>& times) {
    std::vector<TranscriptWord> words;
    for (const Times& t : times) words.push_back({t.start, t.end, "w"});
    return words;
}

void expect_times(const std::vector<TranscriptWord>& words, const std::vector<Times>& expected,
                  const char* name) {
    // Leaves only this helper, so the caller's table goes on with its next row. Without it a
    // shorter `expected` would be indexed past its end.
    ASSERT_EQ(words.size(), expected.size()) << name;
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_NEAR(words[i].start, expected[i].start, 1e-9) << name << " word " << i;
        EXPECT_NEAR(words[i].end, expected[i].end, 1e-9) << name << " word " << i;
    }
}

struct SpreadCase {
    const char* name;
    std::vector<Times> words;
    // One flag per word, in word order; false marks a word whose times are to be replaced.
    std::vector<bool> aligned;
    std::vector<Times> expected;
};

// A run of unplaced words is divided evenly between its placed neighbours: three words from 2.0 to
// 2.3 get 0.1 s each, whatever times they held. With no neighbour after it, the run ends at its
// last word's own end but lasts at least 0.1 s, so 5.0 to 5.0 becomes 5.0 to 5.1. The 0.04 s
// minimum may overlap the next word, which is not moved.
TEST(SpreadUnalignedWords, Table) {
    const std::vector<SpreadCase> cases = {
        {"three between placed neighbours",
         {{1.5, 2.0}, {9, 9}, {9, 9}, {9, 9}, {2.3, 2.6}},
         {true, false, false, false, true},
         {{1.5, 2.0}, {2.0, 2.1}, {2.1, 2.2}, {2.2, 2.3}, {2.3, 2.6}}},
        {"two ending the segment",
         {{4.5, 5.0}, {4.0, 4.2}, {4.4, 5.0}},
         {true, false, false},
         {{4.5, 5.0}, {5.0, 5.05}, {5.05, 5.1}}},
        {"a run opening the segment starts at the first word's own start",
         {{1.0, 1.1}, {1.3, 1.5}},
         {false, true},
         {{1.0, 1.3}, {1.3, 1.5}}},
        {"too little room still gives 0.04 s per run",
         {{1.0, 2.0}, {0, 0}, {0, 0}, {2.0, 2.5}},
         {true, false, false, true},
         {{1.0, 2.0}, {2.0, 2.02}, {2.02, 2.04}, {2.0, 2.5}}},
        {"placed words stay", {{1.0, 1.2}, {1.2, 1.4}}, {true, true}, {{1.0, 1.2}, {1.2, 1.4}}},
        {"nothing placed spreads from the first start",
         {{3.0, 3.0}, {3.0, 3.4}},
         {false, false},
         {{3.0, 3.2}, {3.2, 3.4}}},
    };
    for (const SpreadCase& c : cases) {
        std::vector<TranscriptWord> words = words_at(c.words);
        spread_unaligned_words(words, c.aligned);
        expect_times(words, c.expected, c.name);
    }
}

struct SharedCase {
    const char* name;
    std::vector<Times> words;
    std::vector<Times> expected;
};

// A run reaches to the next word's start and its own ends are dropped: 3.0 to 3.2 over four words
// gives 0.05 s each. A start 0.01 s off still belongs to the run.
TEST(SpreadSharedStarts, Table) {
    const std::vector<SharedCase> cases = {
        {"four sharing a start before a word at 3.2",
         {{3.0, 3.5}, {3.0, 3.5}, {3.01, 3.5}, {3.0, 3.5}, {3.2, 3.4}},
         {{3.0, 3.05}, {3.05, 3.1}, {3.1, 3.15}, {3.15, 3.2}, {3.2, 3.4}}},
        {"a run ending the segment reaches its last end", {{1.0, 1.6}, {1.0, 2.0}}, {{1.0, 1.5}, {1.5, 2.0}}},
        {"a run ending the segment lasts at least 0.1 s",
         {{1.0, 1.0}, {1.0, 1.0}},
         {{1.0, 1.05}, {1.05, 1.1}}},
        {"0.02 s apart is no longer shared", {{1.0, 1.1}, {1.02, 1.1}}, {{1.0, 1.1}, {1.02, 1.1}}},
        // The word after the run starts earlier: the run still gets 0.04 s.
        {"a run before an earlier start",
         {{2.0, 2.1}, {2.0, 2.1}, {1.5, 1.6}},
         {{2.0, 2.02}, {2.02, 2.04}, {1.5, 1.6}}},
        {"distinct starts stay", {{1.0, 1.2}, {1.5, 1.7}}, {{1.0, 1.2}, {1.5, 1.7}}},
    };
    for (const SharedCase& c : cases) {
        TranscriptResult transcript;
        transcript.segments.push_back({0, 10, "s", words_at(c.words)});
        // A segment without words, which the call has to get past; only the first segment is
        // compared.
        transcript.segments.push_back({});
        spread_shared_starts(transcript);
        expect_times(transcript.segments[0].words, c.expected, c.name);
    }
}

// Silence with loud stretches [from, to) seconds.
std::vector<float> bursts(double seconds, const std::vector<std::pair<double, double>>& loud, float level) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * 16000), 0.0f);
    // The alternating sign gives a fully loud frame an RMS equal to `level`. Stretches must end
    // within `seconds`, since the index is not checked.
    for (auto [from, to] : loud)
        for (auto i = static_cast<std::size_t>(from * 16000); i < static_cast<std::size_t>(to * 16000); ++i)
            samples[i] = (i % 2 == 0) ? level : -level;
    return samples;
}

TEST(DetectOnsets, FindsLoudFramesAfterQuiet) {
    // Frames start every 10 ms: the first frame reaching into a burst at 0.5 s is the one at 0.49 s.
    const auto onsets = detect_onsets(bursts(2.0, {{0.5, 0.8}, {0.85, 0.9}, {1.2, 1.4}}, 0.3f));
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(onsets[0], 0.49, 1e-9);
    // 50 ms of quiet is not enough to start again; 300 ms is.
    EXPECT_NEAR(onsets[1], 1.19, 1e-9);
}

TEST(DetectOnsets, LoudFromTheFirstFrameAndQuietSounds) {
    const auto from_start = detect_onsets(bursts(1.0, {{0.0, 1.0}}, 0.3f));
    ASSERT_EQ(from_start.size(), 1u);
    // The first frame needs no quiet before it to count as an onset.
    EXPECT_EQ(from_start[0], 0.0);
    // Every frame at or below 0.0001 RMS: nothing is loud.
    EXPECT_TRUE(detect_onsets(bursts(1.0, {{0.2, 0.5}}, 0.00009f)).empty());
    // One sample short of a 20 ms frame (320 samples), so there is no frame to judge, however
    // loud.
    EXPECT_TRUE(detect_onsets(std::vector<float>(319, 0.5f)).empty());
}

struct SnapCase {
    const char* name;
    std::vector<double> onsets;
    Times word;
    Times expected;
};

// The closest onset is picked first and its side is checked afterwards: with 0.95 and 1.25 around
// a start of 1.0, 0.95 wins and, being earlier, moves nothing. When the new start passes the old
// end, the word keeps 0.02 s: 1.25 to 1.27.
TEST(SnapToOnsets, Table) {
    const std::vector<SnapCase> cases = {
        {"0.25 s after moves the start", {1.25}, {1.0, 1.1}, {1.25, 1.27}},
        {"a later end stays", {1.25}, {1.0, 1.5}, {1.25, 1.5}},
        {"0.35 s after does not", {1.35}, {1.0, 1.1}, {1.0, 1.1}},
        {"0.05 s before does not", {0.95}, {1.0, 1.1}, {1.0, 1.1}},
        {"the earlier is the closer", {0.95, 1.25}, {1.0, 1.1}, {1.0, 1.1}},
        {"the closest of several later ones", {1.1, 1.2, 1.29}, {1.0, 1.3}, {1.1, 1.3}},
        {"exactly at the start stays", {1.0, 1.2}, {1.0, 1.1}, {1.0, 1.1}},
        {"no onsets", {}, {1.0, 1.1}, {1.0, 1.1}},
    };
    for (const SnapCase& c : cases) {
        TranscriptResult transcript;
        transcript.segments.push_back({0, 10, "s", words_at({c.word})});
        snap_to_onsets(transcript, c.onsets);
        expect_times(transcript.segments[0].words, {c.expected}, c.name);
    }
}

}  // namespace
}  // namespace qv::whisper
