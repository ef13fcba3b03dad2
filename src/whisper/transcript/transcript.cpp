/*
 * Writes a transcript as JSON, one helper for each level from transcript to segment to word.
 * ordered_json keeps keys in the order of insertion, so the order of the assignments is the order
 * in the output.
 */
#include "whisper/transcript/transcript.h"

namespace qv::whisper {

namespace {

nlohmann::ordered_json word_to_json(const TranscriptWord& word) {
    nlohmann::ordered_json out;
    out["start"] = word.start;
    out["end"] = word.end;
    out["text"] = word.text;
    return out;
}

nlohmann::ordered_json segment_to_json(const TranscriptSegment& segment) {
    nlohmann::ordered_json out;
    out["start"] = segment.start;
    out["end"] = segment.end;
    out["text"] = segment.text;
    // Set before the loop, so a segment without words gives [] and not a missing key.
    out["words"] = nlohmann::ordered_json::array();
    for (const auto& word : segment.words) out["words"].push_back(word_to_json(word));
    return out;
}

}  // namespace

nlohmann::ordered_json transcript_to_json(const TranscriptResult& transcript) {
    nlohmann::ordered_json out;
    out["language"] = transcript.language;
    out["durationSeconds"] = transcript.duration_seconds;
    out["segments"] = nlohmann::ordered_json::array();
    for (const auto& segment : transcript.segments) out["segments"].push_back(segment_to_json(segment));
    return out;
}

}  // namespace qv::whisper
