#pragma once
// Word-time repairs that need no model: spreading words between placed neighbours or apart from a
// shared start, and moving starts onto speech onsets found in the sound's energy.
#include <span>
#include <vector>

#include "whisper/transcript/transcript.h"

namespace qv::whisper {

// Words not `aligned` get times evenly between the placed words around them (at least 0.04 s per run,
// each word at least 0.02 s).
void spread_unaligned_words(std::vector<TranscriptWord>& words, const std::vector<bool>& aligned);

// In every segment, words whose starts lie within 0.02 s of a run's first word share its time between
// them, up to the next word's start (or the segment's last end).
void spread_shared_starts(TranscriptResult& transcript);

// Times (seconds, ascending) of loud 20 ms frames, taken every 10 ms, after at least 100 ms of quiet
// (or the first loud frame): loud means above 6 % of the 95th percentile of frame energy.
std::vector<double> detect_onsets(std::span<const float> samples);

// `onsets` ascending. Each word's start moves later to the onset closest to it within [start - 0.06, start +
// 0.3], when that onset is later; starts never move earlier.
void snap_to_onsets(TranscriptResult& transcript, const std::vector<double>& onsets);

}  // namespace qv::whisper
