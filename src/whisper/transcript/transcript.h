#pragma once
// The timed text a transcription gives back: segments in whisper-cli's order, each with its words when word
// timing was asked for. Times are seconds from the start of the transcribed range.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace qv::whisper {

struct TranscriptWord {
    double start = 0;
    double end = 0;
    std::string text;
};

struct TranscriptSegment {
    double start = 0;
    double end = 0;
    std::string text;
    std::vector<TranscriptWord> words;
};

struct TranscriptResult {
    std::string language;
    double duration_seconds = 0;
    std::vector<TranscriptSegment> segments;
};

// Keys in the order the interface reads them: "language", "durationSeconds", "segments".
nlohmann::ordered_json transcript_to_json(const TranscriptResult& transcript);

}  // namespace qv::whisper
