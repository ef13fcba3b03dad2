/*
 * Runs word alignment end to end with the real ONNX Runtime and small generated CTC models, on
 * audio synthesised from a written plan of which letter sounds in which 20 ms frame. The same plan
 * yields both the samples and the expected word times, so the two cannot drift apart. The suite
 * shares one temporary data directory holding the runtime library, the models and a folder per
 * language, which each test fills before it calls align_words. Other tests break one ingredient at
 * a time and check which times come back, or drive the model session directly.
 */
#include "whisper/align/align.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "runtime_fixture.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "whisper/align/session.h"
#include "whisper/align/window.h"
#include "whisper/layout.h"

namespace qv::whisper {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The ids must agree with class_of, and the number of entries with kClasses. Accented letters are
// left out on purpose of the cases below: "lá" is aligned by its l alone.
constexpr const char* kVocab = R"({"<pad>": 0, "|": 1, "a": 2, "b": 3, "l": 4, "o": 5, "<unk>": 6})";
constexpr std::size_t kClasses = 7;

// Anything not listed becomes class 0, the blank, so a mistyped letter in a plan turns into
// silence without an error.
std::size_t class_of(char c) {
    switch (c) {
        case '|':
            return 1;
        case 'a':
            return 2;
        case 'b':
            return 3;
        case 'l':
            return 4;
        case 'o':
            return 5;
        default:
            return 0;
    }
}

// A plan is one character per 20 ms frame: a letter, "|" or "_" for silence (the blank).
std::vector<std::size_t> plan_classes(std::string_view plan) {
    std::vector<std::size_t> classes;
    for (char c : plan) classes.push_back(class_of(c));
    return classes;
}

struct Times {
    double start;
    double end;
};

// The frames each "|"-separated group of letters occupies, in seconds after `offset`.
std::vector<Times> plan_times(std::string_view plan, double offset) {
    // For "__bbaa|_ll___" at offset 0.5 the letters fill frames 2 to 5 and 8 to 9, which gives
    // 0.54 to 0.62 and 0.66 to 0.70.
    std::vector<Times> groups;
    std::optional<std::size_t> first;
    std::size_t end = 0;
    // Ends the current group. A group without letters adds nothing, so the result can be shorter
    // than the number of separators suggests.
    auto close = [&] {
        if (first)
            groups.push_back(
                {static_cast<double>(*first) * 0.02 + offset, static_cast<double>(end) * 0.02 + offset});
        first.reset();
    };
    for (std::size_t t = 0; t < plan.size(); ++t) {
        if (plan[t] == '|')
            close();
        else if (plan[t] != '_') {
            if (!first) first = t;
            // The end is exclusive and moves on letters alone: silence between two letters counts
            // as part of the word, silence after the last one does not.
            end = t + 1;
        }
    }
    // The last group has no separator behind it and would be lost without this call.
    close();
    return groups;
}

// Segment times whose window (±0.15 s) is exactly [begin, end) samples, half a sample away from rounding.
TranscriptSegment segment_over(std::size_t begin, std::size_t end, std::vector<TranscriptWord> words) {
    // The window takes 0.15 s off the start again. For begin 8000 that leaves sample 8000.5, which
    // is cut to 8000, and a tiny floating-point error cannot tip it to a neighbour.
    const double start = 0.15 + (static_cast<double>(begin) + 0.5) / kRate;
    const double stop = (static_cast<double>(end) + 0.5) / kRate - 0.15;
    return {start, stop, "segment", std::move(words)};
}

// The directory and the models are made once for the whole suite, as generating them runs a Python
// script. Installed languages therefore stay behind for later tests, and each test installs the
// ones it relies on.
class AlignWords : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_home = std::make_unique<testing::TempDir>();
        // align_words is given no tools path, so it has to find the folder through this variable.
        // The path in s_tools must spell the same layout.
        s_data = std::make_unique<testing::ScopedEnv>("XDG_DATA_HOME", (*s_home / "data").string());
        s_tools = *s_home / "data" / "QuorVantoSoftware" / "tools";
        const fs::path library = runtime_library();
        ASSERT_TRUE(fs::exists(library)) << library << " is missing: scripts/setup.sh installs it";
        fs::create_directories(align_dir(s_tools));
        fs::copy_file(library, onnxruntime_lib_path(s_tools));
        ASSERT_TRUE(make_ctc_models(testing::source_dir() / "tests/whisper/align/make_ctc_model.py",
                                    *s_home / "models", kClasses, 0))
            << "make_ctc_model.py failed: scripts/setup.sh installs python3-onnx";
    }

    static void TearDownTestSuite() {
        // The variable goes first, as its value points into the directory that is removed next.
        s_data.reset();
        s_home.reset();
    }

    static fs::path model(const char* name) { return *s_home / "models" / name; }

    static void install_language(const std::string& lang, const fs::path& model_file,
                                 std::string_view vocab) {
        const fs::path folder = align_lang_dir(s_tools, lang);
        fs::create_directories(folder);
        // Several tests install "pt" into the same folder. Without overwriting, copy_file would
        // throw on the second one.
        fs::copy_file(model_file, folder / std::string(kAlignModelFile),
                      fs::copy_options::overwrite_existing);
        testing::write_test_file(folder / std::string(kAlignVocabFile), vocab);
    }

    static inline std::unique_ptr<testing::TempDir> s_home;
    static inline std::unique_ptr<testing::ScopedEnv> s_data;
    static inline fs::path s_tools;
};

// The tolerance absorbs floating-point noise and is far below one frame of 0.02 s, so a word that
// is off by a single frame fails.
void expect_word(const TranscriptWord& word, Times expected, const std::string& what) {
    EXPECT_NEAR(word.start, expected.start, 1e-6) << what;
    EXPECT_NEAR(word.end, expected.end, 1e-6) << what;
}

TEST_F(AlignWords, WordsLandOnTheFramesTheyAreSpokenIn) {
    install_language("pt", model("conv.onnx"), kVocab);
    // This is 3.25 s at 16 kHz, and that length is what clips the window of the last segment
    // below.
    std::vector<float> samples(52000, 0.0f);

    struct Planned {
        std::size_t begin, end;
        std::vector<std::string> words;
        std::string plan;
        std::vector<std::size_t> spoken;  // the word each group of the plan is
    };
    // The words also exercise the text handling: capitals, the hyphen and the comma do not matter,
    // and the double l of "Bol-la," needs the blank between its two l sounds. The dash has no
    // letter to align, so no group of the plan belongs to it.
    const std::vector<Planned> planned = {
        // Its window is clipped at 0.
        {0, 16800, {"Bol-la,", "LOBA"}, "___bbooll_llaa|_lloobbaa___", {0, 1}},
        {24000, 36800, {"abo", "—", "lá"}, "__aabboo__|_l___", {0, 2}},
        {40000, 49600, {"olá", "bolo"}, "_ool_|bbolloo_____", {0, 1}},
    };
    TranscriptResult transcript;
    std::vector<std::vector<Times>> expected;
    for (const Planned& p : planned) {
        synthesise_frames(samples, p.begin, plan_classes(p.plan), 0);
        const std::vector<Times> spoken = plan_times(p.plan, static_cast<double>(p.begin) / kRate);
        // Words without a group keep 0 for now; the dash gets its expected times after the loop.
        std::vector<Times> times(p.words.size(), Times{0, 0});
        for (std::size_t g = 0; g < spoken.size(); ++g) times[p.spoken[g]] = spoken[g];
        std::vector<TranscriptWord> words;
        // The input times are 0.3 s late, so returning them unchanged cannot pass.
        for (std::size_t w = 0; w < p.words.size(); ++w)
            words.push_back({times[w].start + 0.3, times[w].end + 0.3, p.words[w]});
        // The first segment starts at 0.05, so its window would begin at -0.1 s. It ends at 0.9 +
        // 0.15 = 1.05 s, which is sample 16800.
        transcript.segments.push_back(p.begin == 0 ? TranscriptSegment{0.05, 0.9, "segment", words}
                                                   : segment_over(p.begin, p.end, words));
        expected.push_back(times);
    }
    ASSERT_EQ(segment_window(transcript.segments[0], samples.size()), (SampleWindow{0, 16800}));
    // The punctuation word fills the gap between its placed neighbours.
    expected[1][1] = {expected[1][0].end, expected[1][2].start};
    // No words, and a window clipped to fewer than 400 samples: both left alone.
    transcript.segments.push_back({3.0, 3.2, "", {}});
    // The window opens at 3.38 - 0.15 = 3.23 s, near sample 51680, and the audio ends at 52000, so
    // about 320 samples remain.
    transcript.segments.push_back({3.38, 3.5, "bola", {{3.4, 3.4, "bola"}, {3.4, 3.5, "bola"}}});

    const TranscriptResult aligned = align_words(transcript, samples, "pt", 0, true);

    ASSERT_EQ(aligned.segments.size(), 5u);
    for (std::size_t s = 0; s < planned.size(); ++s) {
        const auto& words = aligned.segments[s].words;
        ASSERT_EQ(words.size(), expected[s].size());
        for (std::size_t w = 0; w < words.size(); ++w)
            expect_word(words[w], expected[s][w],
                        "segment " + std::to_string(s) + " word " + std::to_string(w));
        // Alignment moves the words; the start of the segment around them stays.
        EXPECT_EQ(aligned.segments[s].start, transcript.segments[s].start);
    }
    EXPECT_TRUE(aligned.segments[3].words.empty());
    const auto& short_words = aligned.segments[4].words;
    // Compared exactly. The two words still share a start, which the refinement used as a fallback
    // would have spread, so neither step has touched them.
    EXPECT_EQ(short_words[0].start, 3.4);
    EXPECT_EQ(short_words[0].end, 3.4);
    EXPECT_EQ(short_words[1].start, 3.4);
}

TEST_F(AlignWords, ASegmentWhoseRunFailsKeepsItsTimesWhileTheOthersAlign) {
    // This model runs only on windows of whole frames.
    install_language("es", model("matmul.onnx"), kVocab);
    std::vector<float> samples(40000, 0.0f);
    const std::string plan = "__bbaa|_ll___";
    // The same speech is placed under both segments, so the difference in outcome comes from the
    // window length and not from the sound.
    synthesise_frames(samples, 8000, plan_classes(plan), 0);
    synthesise_frames(samples, 24000, plan_classes(plan), 0);
    TranscriptResult transcript;
    transcript.segments.push_back(
        segment_over(8000, 8000 + 20 * kFrame, {{0.9, 1.0, "ba"}, {0.9, 1.0, "l"}}));
    // 100 samples past whole frames; its words share a start and sit before a sound onset.
    transcript.segments.push_back(
        segment_over(24000, 24000 + 20 * kFrame + 100, {{1.45, 1.5, "ba"}, {1.45, 1.5, "l"}}));

    const TranscriptResult aligned = align_words(transcript, samples, "es", 2, true);

    // The first window begins at sample 8000, which is 0.5 s. Its times must be right although the
    // other segment's run fails.
    const std::vector<Times> spoken = plan_times(plan, 0.5);
    expect_word(aligned.segments[0].words[0], spoken[0], "first word");
    expect_word(aligned.segments[0].words[1], spoken[1], "second word");
    // The shared start of 1.45 survives, so a failed run leaves its segment as it was and does not
    // fall back to spreading or moving to an onset.
    for (const TranscriptWord& word : aligned.segments[1].words) {
        EXPECT_EQ(word.start, 1.45);
        EXPECT_EQ(word.end, 1.5);
    }
}

TEST_F(AlignWords, AWindowPastOneMinuteKeepsItsTimes) {
    install_language("pt", model("conv.onnx"), kVocab);
    // With 70 s of audio the long window, from 1.5 s to 61.52 s, fits without being clipped, so
    // its length alone decides.
    std::vector<float> samples(70 * 16000, 0.0f);
    const std::string plan = "__bbaa|_ll___";
    synthesise_frames(samples, 8000, plan_classes(plan), 0);
    synthesise_frames(samples, 24000, plan_classes(plan), 0);
    TranscriptResult transcript;
    transcript.segments.push_back(
        segment_over(8000, 8000 + 20 * kFrame, {{0.9, 1.0, "ba"}, {0.9, 1.0, "l"}}));
    // Its window holds the same sound, but reaches 60 s and one frame.
    transcript.segments.push_back(
        segment_over(24000, 24000 + 60 * 16000 + kFrame, {{1.6, 1.7, "ba"}, {1.8, 1.9, "l"}}));

    const TranscriptResult aligned = align_words(transcript, samples, "pt", 1, true);

    const std::vector<Times> spoken = plan_times(plan, 0.5);
    expect_word(aligned.segments[0].words[0], spoken[0], "first word");
    expect_word(aligned.segments[0].words[1], spoken[1], "second word");
    // These are the input values, compared exactly, although the plan's words are audible inside
    // the window.
    EXPECT_EQ(aligned.segments[1].words[0].start, 1.6);
    EXPECT_EQ(aligned.segments[1].words[1].end, 1.9);
}

// A transcript whisper-cli gave two words the same start, over sound with onsets at 1.24 s and 1.79 s.
struct FallbackScene {
    TranscriptResult transcript;
    std::vector<float> samples;
};

FallbackScene fallback_scene(const std::array<const char*, 3>& texts) {
    FallbackScene scene;
    scene.transcript.segments.push_back(
        {0.9, 2.0, "s", {{1.0, 1.1, texts[0]}, {1.0, 1.1, texts[1]}, {1.6, 1.8, texts[2]}}});
    scene.samples.assign(40000, 0.0f);
    // The sound lasts from 1.25 to 1.5 s and from 1.8 to 2.0 s, so the onsets are found 10 ms
    // before the first loud sample. Alternating the sign keeps the level constant from the first
    // sample on.
    for (auto [from, to] : {std::pair{20000, 24000}, std::pair{28800, 32000}})
        for (int i = from; i < to; ++i) scene.samples[i] = i % 2 == 0 ? 0.3f : -0.3f;
    return scene;
}

// The defaults describe a run that could align, so each case names the one condition it takes
// away.
struct FallbackCase {
    const char* name;
    const char* language;
    bool available = true;
    bool samples = true;
    std::array<const char*, 3> texts = {"bola", "loba", "ab"};
    bool without_runtime = false;
};

TEST_F(AlignWords, EveryFailureGivesTheRefinementAndATranscriptBack) {
    install_language("pt", model("conv.onnx"), kVocab);
    install_language("it", model("conv.onnx"), kVocab);
    // The folder and its vocabulary stay, which sets this case apart from "sv", a language that is
    // never installed.
    fs::remove(align_lang_dir(s_tools, "it") / std::string(kAlignModelFile));
    install_language("fr", model("conv.onnx"), kVocab);
    testing::write_test_file(align_lang_dir(s_tools, "fr") / std::string(kAlignModelFile),
                             "not a model at all");
    // The JSON is well formed, but 1.5 cannot be a class index. The vocabulary for "nl" breaks off
    // in the middle instead.
    install_language("de", model("conv.onnx"), R"({"<pad>": 0, "a": 1.5})");
    install_language("nl", model("conv.onnx"), "{\"<pad>\": 0, ");

    const std::vector<FallbackCase> cases = {
        {"not available", "pt", false},
        {"no samples", "pt", true, false},
        {"no model file", "it"},
        {"no language folder", "sv"},
        {"a file that is not a model", "fr"},
        {"a float in the vocabulary", "de"},
        {"a vocabulary that is not JSON", "nl"},
        {"a language that names no folder", "../pt"},
        {"no word has a letter of the vocabulary", "pt", true, true, {"12", "34", "56"}},
        {"no runtime library", "pt", true, true, {"bola", "loba", "ab"}, true},
    };
    for (const FallbackCase& c : cases) {
        FallbackScene scene = fallback_scene(c.texts);
        std::unique_ptr<testing::TempDir> other_home;
        std::unique_ptr<testing::ScopedEnv> other_data;
        // A second data directory gets complete language files and no library, so the missing
        // runtime is the sole difference. The variable is declared after the directory and so is
        // destroyed before it, at the end of each pass.
        if (c.without_runtime) {
            other_home = std::make_unique<testing::TempDir>();
            other_data =
                std::make_unique<testing::ScopedEnv>("XDG_DATA_HOME", (*other_home / "data").string());
            const fs::path folder =
                align_lang_dir(*other_home / "data" / "QuorVantoSoftware" / "tools", "pt");
            fs::create_directories(folder);
            fs::copy_file(model("conv.onnx"), folder / std::string(kAlignModelFile));
            testing::write_test_file(folder / std::string(kAlignVocabFile), kVocab);
        }
        // The first two words share the 0.6 s from 1.0 to 1.6, which puts the second at 1.3. With
        // samples, the first start then moves to the onset at 1.24 and the third from 1.6 to 1.79,
        // where its end becomes 1.81. Without samples there is no onset to move to.
        const TranscriptResult refined = align_words(
            scene.transcript, c.samples ? scene.samples : std::vector<float>{}, c.language, 1, c.available);

        ASSERT_EQ(refined.segments.size(), 1u) << c.name;
        const auto& words = refined.segments[0].words;
        ASSERT_EQ(words.size(), 3u) << c.name;
        // The shared start is spread up to the next word.
        const std::vector<Times> expected = c.samples
                                                ? std::vector<Times>{{1.24, 1.3}, {1.3, 1.6}, {1.79, 1.81}}
                                                : std::vector<Times>{{1.0, 1.3}, {1.3, 1.6}, {1.6, 1.8}};
        for (std::size_t w = 0; w < 3; ++w)
            expect_word(words[w], expected[w], std::string(c.name) + " word " + std::to_string(w));
        EXPECT_EQ(words[0].text, c.texts[0]) << c.name;
    }
}

TEST_F(AlignWords, TheModelRunGivesOneRowOfLogProbabilitiesPerFrame) {
    auto session = AlignmentSession::create(onnxruntime_lib_path(s_tools), model("conv.onnx"), 1);
    ASSERT_TRUE(session) << session.error_text();
    std::vector<float> second(16000, 0.0f);
    synthesise_frames(second, 0, plan_classes("_ab"), 0);
    auto logprobs = run_alignment_model(*session, second, kClasses);
    ASSERT_TRUE(logprobs) << logprobs.error_text();
    // One second at 16 kHz makes 50 frames of 320 samples, and each has 7 classes, so 350 values
    // are expected.
    ASSERT_EQ(logprobs->size(), 50 * kClasses);
    for (std::size_t t = 0; t < 50; ++t) {
        double sum = 0;
        std::size_t best = 0;
        for (std::size_t c = 0; c < kClasses; ++c) {
            sum += std::exp((*logprobs)[t * kClasses + c]);
            if ((*logprobs)[t * kClasses + c] > (*logprobs)[t * kClasses + best]) best = c;
        }
        EXPECT_NEAR(sum, 1.0, 1e-5) << t;
        // Frame 1 holds the a, class 2, and frame 2 the b, class 3; the rest of the second is
        // silence and must favour the blank.
        EXPECT_EQ(best, t == 1 ? 2u : t == 2 ? 3u : 0u) << t;
    }
    // Logits that do not split into rows of the vocabulary's width.
    auto wrong_width = run_alignment_model(*session, second, 8);
    // The 350 values leave a remainder of 6 when split into rows of 8, so the run has to fail, and
    // the error must name the output tensor.
    ASSERT_FALSE(wrong_width);
    EXPECT_NE(wrong_width.error_text().find("\"logits\""), std::string::npos) << wrong_width.error_text();
}

TEST_F(AlignWords, TheRuntimeReportsWhatItCannotLoad) {
    // The library is real and the model path does not exist, so the message must come from the
    // runtime and differ from that of a library that cannot be loaded.
    auto missing_model = AlignmentSession::create(onnxruntime_lib_path(s_tools), *s_home / "none.onnx", 1);
    ASSERT_FALSE(missing_model);
    EXPECT_TRUE(missing_model.error_text().starts_with("Falha do ONNX Runtime"))
        << missing_model.error_text();

    // The file exists, so a mere check for its presence would pass; loading it as a shared library
    // is what fails.
    testing::write_test_file(*s_home / "fake" / "libonnxruntime.so", "not a library");
    auto fake = AlignmentSession::create(*s_home / "fake" / "libonnxruntime.so", model("conv.onnx"), 1);
    ASSERT_FALSE(fake);
    EXPECT_TRUE(fake.error_text().starts_with("Não foi possível carregar o ONNX Runtime"))
        << fake.error_text();
}

}  // namespace
}  // namespace qv::whisper
