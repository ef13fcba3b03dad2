// Word alignment of a ten-minute transcript (200 segments of 3 s) through align_words, against the same
// windows through ONNX Runtime alone (normalisation and Run, one session) in the same process
// (aim ≤ 1.3); and the CTC Viterbi search over 1,500 frames × 400 tokens, nanoseconds per cell of its
// table (aim ≤ 2). Needs what scripts/setup.sh installs: the npm package's runtime and python3-onnx.
//
//     bench_align
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "timing.h"
#include "whisper/align/align.h"
#include "whisper/align/ctc.h"
#include "whisper/align/runtime_fixture.h"
#include "whisper/align/session.h"
#include "whisper/align/window.h"
#include "whisper/layout.h"

using namespace qv;
using namespace qv::whisper;
using bench::fixed;

namespace {

namespace fs = std::filesystem;

// "<pad>" 0, "|" 1, "a".."z" 2..27, and a few classes no letter uses, as character vocabularies have.
constexpr std::size_t kClasses = 32;
constexpr std::size_t kSegments = 200;
constexpr double kSegmentSeconds = 3.0;

// The ids run without a gap from 0 to 31, one for each of the kClasses outputs: the letters take 2
// to 27 ('a' - 'a' + 2 = 2, 'z' = 27) and the five literals fill the rest. A change to kClasses
// needs the same change here.
std::string vocab_json() {
    std::string json = R"({"<pad>": 0, "|": 1)";
    for (char c = 'a'; c <= 'z'; ++c)
        json += ", \"" + std::string(1, c) + "\": " + std::to_string(c - 'a' + 2);
    return json + R"(, "<s>": 28, "</s>": 29, "<unk>": 30, "'": 31})";
}

struct Scene {
    TranscriptResult transcript;
    std::vector<float> samples;
};

// Eight words of five letters a segment, each letter spoken for two frames, the words apart by a
// separator frame; whisper-cli's times a little off.
Scene ten_minutes() {
    Scene scene;
    // The buffer holds the full 600 s as silence first, so whatever the synthesised windows leave
    // untouched stays at zero.
    scene.samples.assign(static_cast<std::size_t>(kSegments * kSegmentSeconds * test::kRate), 0.0f);
    std::minstd_rand random(7);
    std::uniform_int_distribution<int> letter(0, 25);
    for (std::size_t k = 0; k < kSegments; ++k) {
        TranscriptSegment segment{static_cast<double>(k) * kSegmentSeconds + 0.2,
                                  static_cast<double>(k + 1) * kSegmentSeconds - 0.2,
                                  "",
                                  {}};
        // Ten frames of class 0, the blank, lead in. With eight words of ten frames and seven
        // separators, each segment gets 10 + 80 + 7 = 97 frames.
        std::vector<std::size_t> frames(10, 0);
        for (int w = 0; w < 8; ++w) {
            std::string text;
            if (w > 0) frames.push_back(1);
            for (int l = 0; l < 5; ++l) {
                char c = static_cast<char>('a' + letter(random));
                // CTC merges equal neighbours that have no blank between them, so a doubled letter
                // would read as one long letter. The second is moved to the next letter, with 'z'
                // going round to 'a': "ll" becomes "lm".
                if (!text.empty() && c == text.back()) c = c == 'z' ? 'a' : static_cast<char>(c + 1);
                text += c;
                frames.insert(frames.end(), 2, static_cast<std::size_t>(c - 'a' + 2));
            }
            // The eighth word starts 0.3 + 0.28 × 7 = 2.26 s into the segment and ends at 2.51 s,
            // inside its 2.6 s. A longer step or more words would run past the segment's end.
            const double at = segment.start + 0.3 + 0.28 * w;
            segment.words.push_back({at, at + 0.25, text});
        }
        // The letters are written from the start of the window that segment_window gives, the same
        // call the bare run below uses to cut its input, so both sides read this sound. It has to
        // come before the segment is moved into the transcript.
        const SampleWindow window = segment_window(segment, scene.samples.size());
        test::synthesise_frames(scene.samples, window.begin, frames, 0);
        scene.transcript.segments.push_back(std::move(segment));
    }
    return scene;
}

// Times the search on random but repeatable input. Tokens are drawn from 1 upwards because 0 is
// passed as the blank. A path exists whatever is drawn: 400 tokens need at most 399 blanks between
// equal neighbours, 799 frames of the 1,500.
double viterbi_ns_per_cell() {
    constexpr std::size_t kFrames = 1500;
    constexpr std::size_t kTokens = 400;
    std::minstd_rand random(11);
    std::uniform_real_distribution<float> logit(-8.0f, 4.0f);
    std::vector<float> logprobs(kFrames * kClasses);
    for (float& v : logprobs) v = logit(random);
    // Raw scores become log probabilities frame by frame, outside the timed part.
    log_softmax_frames(logprobs, kFrames, kClasses);
    std::uniform_int_distribution<std::size_t> token(1, kClasses - 1);
    std::vector<std::size_t> tokens(kTokens);
    for (std::size_t& t : tokens) t = token(random);
    std::size_t placed = 0;
    const double ms = bench::best_of(20, [&] {
        auto spans = ctc_viterbi_align(logprobs, kFrames, kClasses, tokens, 0);
        // Adding up the spans makes the result of each run count for something, and a total of
        // zero tells that no run found a path.
        placed += spans ? spans->size() : 0;
    });
    if (placed == 0) std::fputs("the search placed nothing\n", stderr);
    // The table has a state for each token and for the blanks before, between and after them: 2 ×
    // 400 + 1 = 801 a frame, 1,201,500 cells in all. A run of 1.2 ms is thus about 1 ns per cell.
    return ms * 1e6 / static_cast<double>(kFrames * (2 * kTokens + 1));
}

}  // namespace

int main() {
    testing::TempDir home;
    // align_words is given no folder, so the variable must point at the private data folder before
    // it is called.
    testing::ScopedEnv data_home("XDG_DATA_HOME", (home / "data").string());
    const fs::path tools = home / "data" / "QuorVantoSoftware" / "tools";
    const fs::path library = onnxruntime_lib_path(tools);
    fs::create_directories(align_lang_dir(tools, "en"));
    std::error_code failed;
    // The error code turns a missing runtime into the message below instead of an exception, and
    // the models are then not made.
    fs::copy_file(test::runtime_library(), library, failed);
    if (failed || !test::make_ctc_models(fs::path(QV_SOURCE_DIR) / "tests/whisper/align/make_ctc_model.py",
                                         home / "models", kClasses, 0)) {
        std::fputs("the runtime or python3-onnx is missing: run scripts/setup.sh\n", stderr);
        return 1;
    }
    fs::copy_file(home / "models" / "conv.onnx", align_lang_dir(tools, "en") / std::string(kAlignModelFile));
    testing::write_test_file(align_lang_dir(tools, "en") / std::string(kAlignVocabFile), vocab_json());

    const Scene scene = ten_minutes();
    double moved = 0;
    // Both in turn, so that neither alone meets a busy machine.
    double ours = 1e300;
    double bare = 1e300;
    for (int round = 0; round < 3; ++round) {
        ours = std::min(
            ours, bench::best_of(2, [&] {
                const TranscriptResult aligned = align_words(scene.transcript, scene.samples, "en", 1, true);
                // The first word was given at 0.5 s; a start still exactly there after alignment
                // is taken below as nothing placed.
                moved = aligned.segments[0].words[0].start - scene.transcript.segments[0].words[0].start;
            }));
        bare = std::min(bare, bench::best_of(2, [&] {
                            // One session serves all 200 segments, and creating it is part of the
                            // bare time.
                            auto session = AlignmentSession::create(
                                library, align_lang_dir(tools, "en") / std::string(kAlignModelFile), 1);
                            if (!session) return;
                            for (const TranscriptSegment& segment : scene.transcript.segments) {
                                const SampleWindow window = segment_window(segment, scene.samples.size());
                                const std::span<const float> part(scene.samples.data() + window.begin,
                                                                  window.end - window.begin);
                                float sum = 0;
                                for (float x : part) sum += x;
                                const float mean = sum / static_cast<float>(part.size());
                                float squares = 0;
                                for (float x : part) squares += (x - mean) * (x - mean);
                                // The small term keeps the divisor above zero when a window is all
                                // silence.
                                const float deviation =
                                    std::sqrt(squares / static_cast<float>(part.size()) + 1e-7f);
                                // The normalised values go to their own buffer because
                                // scene.samples must stay as it is for the later rounds.
                                std::vector<float> normalised(part.size());
                                std::transform(part.begin(), part.end(), normalised.begin(),
                                               [&](float x) { return (x - mean) / deviation; });
                                auto logits = session->run(normalised);
                                if (!logits) return;
                            }
                        }));
    }
    // No ratio is printed when the alignment did nothing, since its time would mean nothing.
    if (moved == 0) {
        std::fputs("align_words placed no word\n", stderr);
        return 1;
    }
    std::printf("align_words: %s ms, runtime alone: %s ms for %zu segments\n", fixed(ours, 1).c_str(),
                fixed(bare, 1).c_str(), kSegments);
    std::printf("align_words_600s_vs_runtime_alone: ratio %s (aim ≤ 1.3)\n", fixed(ours / bare, 2).c_str());
    std::printf("ctc_viterbi_1500x400_ns_per_cell: ratio %s (aim ≤ 2)\n",
                fixed(viterbi_ns_per_cell(), 2).c_str());
    return 0;
}
