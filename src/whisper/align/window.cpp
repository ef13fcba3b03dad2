/*
 * Turns a segment's times in seconds into a half-open range of sample indices.
 */
#include "whisper/align/window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::whisper {

namespace {

constexpr double kMargin = 0.15;

}  // namespace

std::size_t sample_index(double seconds) {
    const double at = seconds * static_cast<double>(kAlignSampleRate);
    // Written as a negated test because not-a-number fails every comparison and so lands here too.
    if (!(at > 0)) return 0;
    // 2^64 exactly: every double below it converts without overflow.
    constexpr double kPastRange = 18446744073709551616.0;
    if (at >= kPastRange) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(std::floor(at));
}

SampleWindow segment_window(const TranscriptSegment& segment, std::size_t sample_count) {
    // A segment from 1.0 to 2.0 s covers 0.85 to 2.15 s, samples 13600 to 34400.
    return {sample_index(std::max(segment.start - kMargin, 0.0)),
            std::min(sample_index(segment.end + kMargin), sample_count)};
}

}  // namespace qv::whisper
