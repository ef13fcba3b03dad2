#pragma once
// The stretch of sound a segment is aligned over: the segment with 0.15 s of margin each side, clipped
// to the sound.
#include <cstddef>

#include "whisper/transcript/transcript.h"

namespace qv::whisper {

inline constexpr std::size_t kAlignSampleRate = 16000;

struct SampleWindow {
    std::size_t begin = 0;
    std::size_t end = 0;  // exclusive; at most the sample count
    bool operator==(const SampleWindow&) const = default;
};

// ⌊t × 16000⌋, with negative times (and not-a-number) at 0 and times past the range at its end.
std::size_t sample_index(double seconds);

SampleWindow segment_window(const TranscriptSegment& segment, std::size_t sample_count);

}  // namespace qv::whisper
