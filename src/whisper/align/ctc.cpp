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
    constexpr float kNone = -std::numeric_limits<float>::infinity();

    // State 2k is the blank before token k (blank[k], k = 0..L), state 2k + 1 is token k (token[k]).
    // Kept apart so that each frame is two straight passes over contiguous rows.
    std::vector<float> blank_prev(count + 1, kNone), blank_next(count + 1);
    std::vector<float> token_prev(count, kNone), token_next(count);
    // 0 where token k may follow token k - 1 directly, -inf where the blank between them is needed (the
    // same class twice, or a token of the blank's own class).
    std::vector<float> skip_bar(count, kNone);
    for (std::size_t k = 1; k < count; ++k)
        skip_bar[k] = tokens[k] != tokens[k - 1] && tokens[k] != blank ? 0.0f : kNone;
    std::vector<float> emitted(count);
    // Moves per frame: 0 stay, 1 advance from the state before, 2 skip the blank.
    std::vector<std::uint8_t> blank_moves(frames * (count + 1), 0);
    std::vector<std::uint8_t> token_moves(frames * count, 0);

    blank_prev[0] = logprobs[blank];
    token_prev[0] = logprobs[tokens[0]];

    for (std::size_t t = 1; t < frames; ++t) {
        const float* row = logprobs.data() + t * classes;
        const float blank_score = row[blank];
        for (std::size_t k = 0; k < count; ++k) emitted[k] = row[tokens[k]];
        const float* __restrict bp = blank_prev.data();
        const float* __restrict tp = token_prev.data();
        const float* __restrict bar = skip_bar.data();
        const float* __restrict em = emitted.data();
        float* __restrict bn = blank_next.data();
        float* __restrict tn = token_next.data();
        std::uint8_t* __restrict bm = blank_moves.data() + t * (count + 1);
        std::uint8_t* __restrict tm = token_moves.data() + t * count;

        // Written as selects without branches so that the compiler can run each pass on vectors. A best
        // of -inf stays -inf whatever the frame's value.
        bn[0] = bp[0] == kNone ? kNone : bp[0] + blank_score;
        bm[0] = 0;
        for (std::size_t k = 1; k <= count; ++k) {
            const float stay = bp[k];
            const float advance = tp[k - 1];
            const bool advanced = advance > stay;
            const float best = advanced ? advance : stay;
            const float scored = best + blank_score;
            bn[k] = best == kNone ? kNone : scored;
            bm[k] = static_cast<std::uint8_t>(advanced);
        }
        {
            const bool advanced = bp[0] > tp[0];
            const float best = advanced ? bp[0] : tp[0];
            tn[0] = best == kNone ? kNone : best + em[0];
            tm[0] = static_cast<std::uint8_t>(advanced);
        }
        for (std::size_t k = 1; k < count; ++k) {
            const float stay = tp[k];
            const float advance = bp[k];
            const float skip = tp[k - 1] + bar[k];
            const bool advanced = advance > stay;
            const float after_advance = advanced ? advance : stay;
            const bool skipped = skip > after_advance;
            const float best = skipped ? skip : after_advance;
            const float scored = best + em[k];
            tn[k] = best == kNone ? kNone : scored;
            const auto advance_move = static_cast<std::uint8_t>(advanced);
            tm[k] = skipped ? std::uint8_t{2} : advance_move;
        }
        blank_prev.swap(blank_next);
        token_prev.swap(token_next);
    }

    // The end: the final blank, unless the last token scores higher.
    std::size_t state = blank_prev[count] >= token_prev[count - 1] ? 2 * count : 2 * count - 1;
    const float end_score = state % 2 == 0 ? blank_prev[count] : token_prev[count - 1];
    if (end_score == kNone) return std::nullopt;

    std::vector<std::optional<TokenSpan>> spans(count);
    for (std::size_t t = frames; t-- > 0;) {
        const std::size_t k = state / 2;
        if (state % 2 == 1) {
            std::optional<TokenSpan>& span = spans[k];
            // Going backwards, the first frame met is the token's last.
            if (!span)
                span = TokenSpan{t, t + 1};
            else
                span->first = t;
        }
        if (t > 0) state -= state % 2 == 1 ? token_moves[t * count + k] : blank_moves[t * (count + 1) + k];
    }
    return spans;
}

}  // namespace qv::whisper
