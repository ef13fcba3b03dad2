/*
 * Gives transcript words new times, preferably from a speech model and otherwise from simpler
 * refinement. For each segment, the model's frame scores and the tokens of its words go through a
 * CTC search, and the frame spans found are turned back into seconds on the transcript's clock.
 * Any failure on the way counts as nothing placed instead of an error. Only if no word in the
 * whole transcript was placed does the model-free refinement run.
 */
#include "whisper/align/align.h"

#include <algorithm>
#include <optional>
#include <span>
#include <system_error>

#include "tools/dependencies.h"
#include "whisper/align/ctc.h"
#include "whisper/align/refine.h"
#include "whisper/align/session.h"
#include "whisper/align/vocab.h"
#include "whisper/align/window.h"
#include "whisper/layout.h"

namespace qv::whisper {

namespace {

namespace fs = std::filesystem;

// The time one model output frame stands for, and also the shortest duration an aligned word may
// get.
constexpr double kFrameSeconds = 0.02;
// 25 ms at 16 kHz; shorter windows are not given to the model.
constexpr std::size_t kMinWindowSamples = 400;
// Longer windows are left alone: the model run and the search table grow with them without bound.
constexpr std::size_t kMaxWindowSamples = 60 * kAlignSampleRate;
constexpr std::size_t kMinOnsetSamples = 320;

struct Aligner {
    AlignerVocab vocab;
    AlignmentSession session;
};

// Uses the error-code overload, so a path that cannot be examined counts as absent instead of
// throwing.
bool exists_following_links(const fs::path& path) {
    std::error_code failed;
    return fs::exists(fs::status(path, failed));
}

// The language's model and vocabulary, and the runtime, from the tools folder only.
Result<Aligner> open_aligner(const std::string& language, int thread_count) {
    // Must come first: the code becomes part of a folder path just below.
    if (!is_valid_language_code(language)) return error(invalid_language_text(language));
    const fs::path tools = TRY(tools::tools_dir());
    const fs::path folder = align_lang_dir(tools, language);
    const fs::path model = folder / std::string(kAlignModelFile);
    const fs::path library = onnxruntime_lib_path(tools);
    if (!exists_following_links(model)) return error("Modelo de alinhamento não instalado");
    if (!exists_following_links(library)) return error("ONNX Runtime não instalado");
    AlignerVocab vocab = TRY(load_aligner_vocab(folder / std::string(kAlignVocabFile)));
    AlignmentSession session = TRY(AlignmentSession::create(library, model, std::max(thread_count, 1)));
    return Aligner{std::move(vocab), std::move(session)};
}

// Re-times the words of one segment; answers how many it placed. A segment it cannot align keeps its
// words exactly as they were.
std::size_t align_segment(const Aligner& aligner, TranscriptSegment& segment,
                          std::span<const float> samples) {
    std::vector<TranscriptWord>& words = segment.words;
    if (words.empty()) return 0;
    const SampleWindow window = segment_window(segment, samples.size());
    // The indexes are unsigned, so an empty or reversed window has to leave before the
    // subtraction, which would wrap to a huge length.
    if (window.end <= window.begin) return 0;
    const std::size_t length = window.end - window.begin;
    if (length < kMinWindowSamples || length > kMaxWindowSamples) return 0;

    const std::vector<AlignToken> tokens = segment_tokens(aligner.vocab, words);
    if (tokens.empty()) return 0;
    auto logprobs =
        run_alignment_model(aligner.session, samples.subspan(window.begin, length), aligner.vocab.classes);
    if (!logprobs) return 0;
    // The scores are one flat array with `classes` values per frame: 3200 values with 32 classes
    // make 100 frames.
    const std::size_t frames = logprobs->size() / aligner.vocab.classes;
    // Kept in the order of `tokens`, so that span k below belongs to token k.
    std::vector<std::size_t> ids(tokens.size());
    std::transform(tokens.begin(), tokens.end(), ids.begin(),
                   [](const AlignToken& token) { return token.id; });
    const auto spans = ctc_viterbi_align(*logprobs, frames, aligner.vocab.classes, ids, aligner.vocab.blank);
    if (!spans) return 0;

    // Spans count frames from the start of the window. With a window beginning at sample 32000 the
    // offset is 2.0 s, and a span of frames 10 to 14 becomes 2.20 to 2.28 s.
    const double offset = static_cast<double>(window.begin) / kAlignSampleRate;
    std::vector<std::optional<double>> starts(words.size()), ends(words.size());
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const std::optional<TokenSpan>& span = (*spans)[k];
        // A token tied to no word takes part in the search but times nothing.
        if (!tokens[k].word || !span) continue;
        const std::size_t w = *tokens[k].word;
        const double first = static_cast<double>(span->first) * kFrameSeconds + offset;
        const double end = static_cast<double>(span->end) * kFrameSeconds + offset;
        // A word reaches from the earliest start to the latest end among its tokens, so one token
        // without a span does not lose the word.
        starts[w] = starts[w] ? std::min(*starts[w], first) : first;
        ends[w] = ends[w] ? std::max(*ends[w], end) : end;
    }
    std::vector<bool> aligned(words.size(), false);
    std::size_t placed = 0;
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (!starts[w]) continue;
        words[w].start = *starts[w];
        // Keeps each placed word at least one frame long, even if its span is empty.
        words[w].end = std::max(ends[w].value_or(*starts[w]), *starts[w] + kFrameSeconds);
        aligned[w] = true;
        ++placed;
    }
    // Runs after the loop because it needs the final flags to tell model-timed words from the
    // rest.
    spread_unaligned_words(words, aligned);
    return placed;
}

// Shared starts are spread first, so snapping works on words already separated. With under 320
// samples (20 ms), or none, only the spreading happens.
void refine_without_model(TranscriptResult& transcript, std::span<const float> samples) {
    spread_shared_starts(transcript);
    if (samples.size() < kMinOnsetSamples) return;
    const std::vector<double> onsets = detect_onsets(samples);
    if (!onsets.empty()) snap_to_onsets(transcript, onsets);
}

}  // namespace

TranscriptResult align_words(TranscriptResult transcript, const std::vector<float>& samples,
                             const std::string& language, int thread_count, bool available) {
    if (available && !samples.empty()) {
        // Whatever stops the alignment is not shown anywhere: the refinement below takes over.
        if (auto aligner = open_aligner(language, thread_count)) {
            std::size_t placed = 0;
            // One aligner serves all segments, so the model is loaded once per transcript.
            for (TranscriptSegment& segment : transcript.segments)
                placed += align_segment(*aligner, segment, samples);
            // One placed word is enough to skip the refinement, which works on the whole
            // transcript and could move times the model has set.
            if (placed > 0) return transcript;
        }
    }
    refine_without_model(transcript, samples);
    return transcript;
}

}  // namespace qv::whisper
