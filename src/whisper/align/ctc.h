#pragma once
// Forced alignment of a token sequence against a character model's frames (20 ms each) by a CTC Viterbi
// search.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace qv::whisper {

// The frames a token occupies on the best path: [first, end).
struct TokenSpan {
    std::size_t first = 0;
    std::size_t end = 0;
    bool operator==(const TokenSpan&) const = default;
};

// Every row of `classes` logits becomes log-probabilities, in place. Values that are not numbers are
// passed over when the row's largest value is looked for.
void log_softmax_frames(std::span<float> values, std::size_t frames, std::size_t classes);

// `logprobs`: `frames` rows of `classes`; `tokens`: class ids below `classes`, none of them the blank.
// One span per token (none for a token the path never reached), or none when the tokens cannot be placed (no
// tokens, more tokens than frames, or no path of finite score). Ties keep staying before advancing before
// skipping the blank.
std::optional<std::vector<std::optional<TokenSpan>>> ctc_viterbi_align(std::span<const float> logprobs,
                                                                       std::size_t frames,
                                                                       std::size_t classes,
                                                                       std::span<const std::size_t> tokens,
                                                                       std::size_t blank);

}  // namespace qv::whisper
