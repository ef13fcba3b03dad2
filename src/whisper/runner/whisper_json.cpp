/*
 * Turns whisper-cli's JSON into a transcript in seconds. Each element of "transcription" becomes
 * one segment, and on request its tokens are joined into words with start times refined by DTW.
 * Shapes are tested before values are read, so a missing or odd member falls back to zero, empty
 * text or no words without losing the rest.
 */
#include "whisper/runner/whisper_json.h"

#include <algorithm>
#include <cmath>

#include "base/ascii.h"

namespace qv::whisper {

namespace {

constexpr double kDtwReach = 2.0;  // seconds a DTW time may lie from the token's own start
constexpr double kWhisperWindow = 30.0;
constexpr double kShortestWord = 0.02;

double number_at(const Json& value, const Json::json_pointer& pointer) {
    if (!value.contains(pointer)) return 0;
    const Json& found = value.at(pointer);
    return found.is_number() ? found.get<double>() : 0;
}

// A local static, so the pointer text is parsed once and not for each token.
const Json::json_pointer& from_pointer() {
    static const Json::json_pointer pointer("/offsets/from");
    return pointer;
}
const Json::json_pointer& to_pointer() {
    static const Json::json_pointer pointer("/offsets/to");
    return pointer;
}

// DTW times can come a whole 30 s window off; they are taken only when close to the token.
double token_start(const Json& token) {
    double start = number_at(token, from_pointer()) / 1000;
    auto dtw = token.find("t_dtw");
    if (dtw == token.end() || !dtw->is_number()) return start;
    const double raw = dtw->get<double>();
    if (raw < 0) return start;
    const double d = raw / 100;
    if (std::fabs(d - start) <= kDtwReach) return d;
    // Moves the time by the whole number of windows nearest to the gap. With start 65 and raw 480,
    // d is 4.8, 60.2 / 30 rounds to 2 and 64.8 is taken. With raw 2000, d is 20, 1.5 rounds to 2,
    // and 80 is too far off, so the token's own start stays.
    const double shifted = d + kWhisperWindow * std::round((start - d) / kWhisperWindow);
    if (std::fabs(shifted - start) <= kDtwReach) return shifted;
    return start;
}

// A token with a leading space opens a word and one without extends the last: " trans", "cri",
// "to" give "transcrito", with the first token's start and the latest end.
std::vector<TranscriptWord> segment_words(const Json& segment) {
    std::vector<TranscriptWord> words;
    auto tokens = segment.find("tokens");
    if (tokens == segment.end() || !tokens->is_array()) return words;
    for (const Json& token : *tokens) {
        if (!token.is_object()) continue;
        auto text_at = token.find("text");
        if (text_at == token.end() || !text_at->is_string()) continue;
        const std::string& text = text_at->get_ref<const std::string&>();
        // Tokens such as "[_BEG_]" are whisper's own marks, not speech.
        if (text.empty() || text.starts_with("[_")) continue;
        const double start = token_start(token);
        // A DTW start can lie past the token's own end: start 5.30 with "to" 5200 ends at 5.32, so
        // no word has zero or negative length.
        const double end = std::max(number_at(token, to_pointer()) / 1000, start + kShortestWord);
        if (!is_ascii_space(text.front()) && !words.empty()) {
            words.back().text += text;
            words.back().end = std::max(words.back().end, end);
            continue;
        }
        const std::string_view trimmed = trim_ascii_start(text);
        if (!trimmed.empty()) words.push_back(TranscriptWord{start, end, std::string(trimmed)});
    }
    std::erase_if(words, [](const TranscriptWord& word) { return trim_ascii(word.text).empty(); });
    return words;
}

}  // namespace

TranscriptResult transcript_from_whisper_output(const Json& output, bool with_words) {
    TranscriptResult transcript;
    static const Json::json_pointer language("/result/language");
    if (output.is_object() && output.contains(language) && output.at(language).is_string())
        transcript.language = output.at(language).get<std::string>();
    if (!output.is_object()) return transcript;
    auto list = output.find("transcription");
    if (list == output.end() || !list->is_array()) return transcript;
    for (const Json& element : *list) {
        TranscriptSegment segment;
        segment.start = number_at(element, from_pointer()) / 1000;
        segment.end = number_at(element, to_pointer()) / 1000;
        // An element that is no object still adds an empty segment with zero times.
        if (element.is_object()) {
            auto text = element.find("text");
            if (text != element.end() && text->is_string())
                segment.text = std::string(trim_ascii(text->get_ref<const std::string&>()));
            if (with_words) segment.words = segment_words(element);
        }
        // The largest end, not the last, so a segment with zero times cannot shorten the duration.
        transcript.duration_seconds = std::max(transcript.duration_seconds, segment.end);
        transcript.segments.push_back(std::move(segment));
    }
    return transcript;
}

}  // namespace qv::whisper
