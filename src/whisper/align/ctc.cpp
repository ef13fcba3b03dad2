#include "whisper/align/ctc.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::whisper {

void log_softmax_frames(std::span<float> values, std::size_t frames, std::size_t classes) {
    for (std::size_t t = 0; t < frames; ++t) {
        float* row = values.data() + t * classes;
        float largest = -std::numeric_limits<float>::infinity();
        for (std::size_t c = 0; c < classes; ++c)
            if (!std::isnan(row[c]) && row[c] > largest) largest = row[c];
        float sum = 0;
        for (std::size_t c = 0; c < classes; ++c) sum += std::exp(row[c] - largest);
        const float shift = std::log(sum) + largest;
        for (std::size_t c = 0; c < classes; ++c) row[c] -= shift;
    }
}

std::optional<std::vector<std::optional<TokenSpan>>> ctc_viterbi_align(std::span<const float> logprobs,
                                                                       std::size_t frames,
                                                                       std::size_t classes,
                                                                       std::span<const std::size_t> tokens,
                                                                       std::size_t blank) {
    const std::size_t count = tokens.size();
    if (count == 0 || count > frames) return std::nullopt;
    const std::size_t states = 2 * count + 1;
    constexpr float kNone = -std::numeric_limits<float>::infinity();

    // Per state: its class, and whether it may be reached from two states back (a token unlike the
    // token before it, so the blank between them can be left out).
    std::vector<std::size_t> label(states, blank);
    std::vector<std::uint8_t> may_skip(states, 0);
    for (std::size_t k = 0; k < count; ++k) {
        label[2 * k + 1] = tokens[k];
        may_skip[2 * k + 1] = k >= 1 && tokens[k] != tokens[k - 1] ? 1 : 0;
    }

    std::vector<float> previous(states, kNone);
    std::vector<float> current(states, kNone);
    std::vector<std::uint8_t> moves(frames * states, 0);
    previous[0] = logprobs[blank];
    previous[1] = logprobs[tokens[0]];

    for (std::size_t t = 1; t < frames; ++t) {
        const float* row = logprobs.data() + t * classes;
        std::uint8_t* move = moves.data() + t * states;
        for (std::size_t s = 0; s < states; ++s) {
            float best = previous[s];
            std::uint8_t step = 0;
            if (s >= 1 && previous[s - 1] > best) {
                best = previous[s - 1];
                step = 1;
            }
            if (may_skip[s] && previous[s - 2] > best) {
                best = previous[s - 2];
                step = 2;
            }
            current[s] = best == kNone ? kNone : best + row[label[s]];
            move[s] = step;
        }
        previous.swap(current);
    }

    std::size_t state = previous[states - 1] >= previous[states - 2] ? states - 1 : states - 2;
    if (previous[state] == kNone) return std::nullopt;

    std::vector<std::optional<TokenSpan>> spans(count);
    for (std::size_t t = frames; t-- > 0;) {
        if (state % 2 == 1) {
            std::optional<TokenSpan>& span = spans[(state - 1) / 2];
            // Going backwards, the first frame met is the token's last.
            if (!span)
                span = TokenSpan{t, t + 1};
            else
                span->first = t;
        }
        if (t > 0) state -= moves[t * states + state];
    }
    return spans;
}

}  // namespace qv::whisper
