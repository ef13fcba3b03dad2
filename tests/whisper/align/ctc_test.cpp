#include "whisper/align/ctc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::whisper {
namespace {

using Spans = std::vector<std::optional<TokenSpan>>;

TEST(LogSoftmaxFrames, TurnsEveryRowIntoLogProbabilities) {
    std::vector<float> values = {0, 0, 0, 0, 1000, 1000, 1000, 1000, 1, 2, 3, 4};
    log_softmax_frames(values, 3, 4);
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(values[c], -std::log(4.0f), 1e-6) << c;
    // Large values lose no more than their own precision.
    for (std::size_t c = 4; c < 8; ++c) EXPECT_NEAR(values[c], -std::log(4.0f), 1e-4) << c;
    // Each row's probabilities sum to one, whatever its scale.
    double sum = 0;
    for (std::size_t c = 8; c < 12; ++c) sum += std::exp(values[c]);
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_NEAR(values[11] - values[10], 1.0, 1e-6);
}

TEST(LogSoftmaxFrames, PassesOverValuesThatAreNotNumbersWhenLookingForTheLargest) {
    std::vector<float> values = {std::numeric_limits<float>::quiet_NaN(), 2, 1};
    log_softmax_frames(values, 1, 3);
    // The largest is 2; the row's sum takes the not-a-number in, as the rule says.
    EXPECT_TRUE(std::isnan(values[1]));
    std::vector<float> finite = {-std::numeric_limits<float>::infinity(), 0};
    log_softmax_frames(finite, 1, 2);
    EXPECT_EQ(finite[1], 0.0f);
    EXPECT_EQ(finite[0], -std::numeric_limits<float>::infinity());
}

struct ViterbiCase {
    const char* name;
    std::size_t classes;
    std::vector<std::vector<float>> rows;
    std::vector<std::size_t> tokens;
    std::optional<Spans> expected;
};

TEST(CtcViterbiAlign, Table) {
    const float low = -10;
    const std::vector<ViterbiCase> cases = {
        {"no tokens", 2, {{0, 0}}, {}, std::nullopt},
        {"more tokens than frames", 3, {{0, 0, 0}, {0, 0, 0}}, {1, 2, 1}, std::nullopt},
        // A repeated letter needs a blank frame between its two tokens.
        {"double letter without room for the blank", 2, {{0, 0}, {0, 0}}, {1, 1}, std::nullopt},
        {"double letter with room for the blank",
         2,
         {{low, 0}, {0, low}, {low, 0}},
         {1, 1},
         Spans{TokenSpan{0, 1}, TokenSpan{2, 3}}},
        // Different letters may follow each other directly.
        {"different letters skip the blank",
         3,
         {{low, 0, low}, {low, low, 0}},
         {1, 2},
         Spans{TokenSpan{0, 1}, TokenSpan{1, 2}}},
        // All equal: the final blank stays from frame 1 on rather than being entered late, and the end
        // prefers the final blank (advancing first would give [1, 2), ending on the token [0, 3)).
        {"ties stay before advancing; the end prefers the blank",
         2,
         {{0, 0}, {0, 0}, {0, 0}},
         {1},
         Spans{TokenSpan{0, 1}}},
        // At the last frame token 2 is as well reached from the blank as from token 1: advancing wins.
        {"ties advance before skipping",
         3,
         {{low, 0, low}, {-1, -1, -5}, {low, low, 0}},
         {1, 2},
         Spans{TokenSpan{0, 1}, TokenSpan{2, 3}}},
        // The last token beats the final blank: the path ends on the token.
        {"the end takes the token when it scores higher",
         2,
         {{low, 0}, {low, 0}, {low, 0}},
         {1},
         Spans{TokenSpan{0, 3}}},
        {"a clear path follows its frames",
         4,
         {{0, low, low, low},
          {low, 0, low, low},
          {low, 0, low, low},
          {0, low, low, low},
          {low, low, 0, low},
          {low, low, low, 0},
          {0, low, low, low}},
         {1, 2, 3},
         Spans{TokenSpan{1, 3}, TokenSpan{4, 5}, TokenSpan{5, 6}}},
        // A letter the vocabulary gave the blank's class is never reached by skipping the blank.
        {"a token of the blank's class", 2, {{low, 0}, {0, low}}, {1, 0}, std::nullopt},
        {"no finite path",
         2,
         {{0, -std::numeric_limits<float>::infinity()}, {0, -std::numeric_limits<float>::infinity()}},
         {1},
         std::nullopt},
    };
    for (const ViterbiCase& c : cases) {
        std::vector<float> flat;
        for (const auto& row : c.rows) flat.insert(flat.end(), row.begin(), row.end());
        EXPECT_EQ(ctc_viterbi_align(flat, c.rows.size(), c.classes, c.tokens, 0), c.expected) << c.name;
    }
}

TEST(CtcViterbiAlign, TakesTheBlankItIsGiven) {
    // Class 2 is the blank here; class 0 a letter.
    const std::vector<float> flat = {-10, -10, 0, 0, -10, -10, -10, -10, 0};
    const std::vector<std::size_t> tokens = {0};
    EXPECT_EQ(ctc_viterbi_align(flat, 3, 3, tokens, 2), (Spans{TokenSpan{1, 2}}));
}

}  // namespace
}  // namespace qv::whisper
