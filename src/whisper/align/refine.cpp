/*
 * Corrects word times in place by plain arithmetic. The two spreading functions look for runs of
 * words, either unplaced or starting together, and pass each run to space_run, which lays it out
 * in equal steps. detect_onsets reduces samples to overlapping energy frames and returns the times
 * where sound begins after quiet; snap_to_onsets then searches such a list for each word and may
 * delay its start.
 */
#include "whisper/align/refine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qv::whisper {

namespace {

constexpr std::size_t kSampleRate = 16000;
// At 16000 samples a second, 320 samples are 20 ms and 160 are 10 ms, so neighbouring frames
// overlap by half.
constexpr std::size_t kEnergyFrame = 320;
constexpr std::size_t kEnergyHop = 160;

// Word k of a run starting at `from`, `step` apart.
void space_run(std::vector<TranscriptWord>& words, std::size_t first, std::size_t end, double from,
               double span) {
    // Needs end > first. The floor keeps the step positive when the span is zero or negative: four
    // words in a span of 0 start 0.01 s apart, and the 0.02 s minimum length then makes them
    // overlap.
    const double step = std::max(span, 0.04) / static_cast<double>(end - first);
    for (std::size_t k = 0; first + k < end; ++k) {
        TranscriptWord& word = words[first + k];
        word.start = from + static_cast<double>(k) * step;
        word.end = std::max(word.start + step, word.start + 0.02);
    }
}

}  // namespace

void spread_unaligned_words(std::vector<TranscriptWord>& words, const std::vector<bool>& aligned) {
    const std::size_t n = words.size();
    std::size_t i = 0;
    while (i < n) {
        // A word beyond the end of `aligned` counts as unplaced.
        if (i < aligned.size() && aligned[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && !(j < aligned.size() && aligned[j])) ++j;
        // The word before the run is already placed, so its end opens the gap. With a = 1.0, b =
        // 1.6 and three words, the starts become 1.0, 1.2 and 1.4. A run with no placed word after
        // it reaches to the last word's old end, or at least 0.1 s.
        const double a = i > 0 ? words[i - 1].end : words[0].start;
        const double b = j < n ? words[j].start : std::max(words[n - 1].end, a + 0.1);
        space_run(words, i, j, a, b - a);
        i = j;
    }
}

void spread_shared_starts(TranscriptResult& transcript) {
    for (TranscriptSegment& segment : transcript.segments) {
        std::vector<TranscriptWord>& words = segment.words;
        const std::size_t n = words.size();
        std::size_t z = 0;
        while (z < n) {
            // Starts are compared with the run's first word, not with the previous one: 1.00,
            // 1.015 and 1.03 give a run of two, and the third begins a new one.
            const double from = words[z].start;
            std::size_t after = z + 1;
            while (after < n && std::abs(words[after].start - from) < 0.02) ++after;
            if (after - z > 1) {
                const double span =
                    after < n ? words[after].start - from : std::max(words[n - 1].end, from + 0.1) - from;
                space_run(words, z, after, from, span);
            }
            z = after;
        }
    }
}

std::vector<double> detect_onsets(std::span<const float> samples) {
    std::vector<float> energy;
    for (std::size_t at = 0; at + kEnergyFrame <= samples.size(); at += kEnergyHop) {
        float sum = 0;
        for (std::size_t k = 0; k < kEnergyFrame; ++k) sum += samples[at + k] * samples[at + k];
        energy.push_back(std::sqrt(sum / static_cast<float>(kEnergyFrame)));
    }
    std::vector<double> onsets;
    if (energy.empty()) return onsets;
    std::vector<float> sorted = energy;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t count = sorted.size();
    const float p95 = sorted[std::min(count * 95 / 100, count - 1)];
    // The fixed floor matters for near-silent sound, where 6 % of a tiny percentile would make
    // faint noise count as loud.
    const float threshold = std::max(p95 * 0.06f, 0.0001f);
    // Starting at 10 lets the first loud frame count as an onset. Later ones need ten quiet frames
    // in a row, and the counter stops at 10.
    int quiet = 10;
    for (std::size_t l = 0; l < energy.size(); ++l) {
        if (energy[l] > threshold) {
            if (quiet > 9) onsets.push_back(static_cast<double>(l * kEnergyHop) / kSampleRate);
            quiet = 0;
        } else if (quiet <= 9) {
            ++quiet;
        }
    }
    return onsets;
}

void snap_to_onsets(TranscriptResult& transcript, const std::vector<double>& onsets) {
    for (TranscriptSegment& segment : transcript.segments) {
        for (TranscriptWord& word : segment.words) {
            const double lo = word.start - 0.06;
            const double hi = word.start + 0.3;
            // Binary search, which is why the onsets must be ascending.
            auto it = std::lower_bound(onsets.begin(), onsets.end(), lo);
            const double* candidate = nullptr;
            for (; it != onsets.end() && *it <= hi; ++it)
                if (candidate == nullptr || std::abs(*it - word.start) < std::abs(*candidate - word.start))
                    candidate = &*it;
            // The closest onset decides even when it is earlier: for a start of 1.00 and onsets
            // 0.97 and 1.10, the word stays where it is.
            if (candidate != nullptr && *candidate > word.start) {
                word.start = *candidate;
                if (word.end < word.start + 0.02) word.end = word.start + 0.02;
            }
        }
    }
}

}  // namespace qv::whisper
