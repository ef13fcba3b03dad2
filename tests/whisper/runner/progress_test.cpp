/*
 * Calls the transcription runner's text and argument functions on plain values and compares the
 * answers exactly. One group turns program output into a percent or a failure text, another builds
 * the argument lists for whisper-cli and for the sound extraction, and the last maps and vets
 * model ids. The order of arguments and the Portuguese wording are part of the expectations, so a
 * change to either in the runner has to be made here as well.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "whisper/runner/extract.h"
#include "whisper/runner/progress.h"
#include "whisper/runner/transcribe.h"
#include "whisper/runner/whisper_cli.h"

namespace qv::whisper {
namespace {

struct ProgressCase {
    // Length of the whole sound in seconds. A segment line is measured by its end time against it:
    // 90.25 s of 180 s is 50.14, expected as 50.
    std::string line;
    double duration;
    // Empty when the line tells no progress. 99 is the highest value expected from a line, since
    // 100 belongs to the final "done" event.
    std::optional<int> percent;
};

TEST(WhisperProgress, SegmentAndProgressLines) {
    const std::vector<ProgressCase> cases = {
        {"[00:00:00.000 --> 00:00:05.000]   Olá", 10, 50},
        {"[00:01:00.500 --> 00:01:30.250]  texto", 180, 50},
        {"[00:00:00.000 --> 00:00:05.000]   Olá", 0, std::nullopt},  // no duration: segments say nothing
        {"[00:00:00.000 --> 00:00:20.000]   fim", 10, 99},           // past the end
        {"[00:00:00.000 --> 00:00:05.000   progress = 30", 10, 30},  // no bracket: the percent rule
        {"[00:00:00.000 --> 00:xx:05.000]  progress = 12", 10, 12},  // not a time
        {"whisper_print_progress_callback: progress =  45", 0, 45},
        {"whisper_print_progress_callback: progress = 105", 0, 99},  // capped like segments
        {"progress = 256", 0, std::nullopt},
        {"progress = ", 0, std::nullopt},
        {"whisper_init_from_file: loading model", 10, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_whisper_progress(c.line, c.duration), c.percent) << c.line;
}

// A line break ends a line and does not open another, so "c\n" yields no empty line, while the
// second break in "x\n\n" does. The "\r" of a Windows ending is dropped.
TEST(WhisperProgress, LastLinesComeLastFirst) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(last_lines("a\nb\r\nc\n", 2), (Lines{"c", "b"}));
    EXPECT_EQ(last_lines("a\nb", 5), (Lines{"b", "a"}));
    EXPECT_EQ(last_lines("", 3), Lines{});
    EXPECT_EQ(last_lines("x\n\n", 2), (Lines{"", "x"}));
}

// The advice about video memory needs both the GPU in use and a log line known to mean it; either
// alone gives the general text. That text joins the last four lines that are not blank, oldest
// first, and stands bare when there are none.
TEST(WhisperFailure, TextsOfAnUnsuccessfulExit) {
    const std::string gpu =
        "O modelo selecionado é pesado demais pra memória da sua placa de vídeo. Use um modelo mais leve "
        "(ex.: "
        "turbo) ou mude o processamento pra CPU nas opções (mais lento).";
    struct Case {
        std::string log;
        bool use_gpu;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"load\nggml_vulkan: Failed to allocate buffer\n", true, gpu},
        {"whisper_kv_cache_init() failed for self-attention cache\n", true, gpu},
        {"ggml_vulkan: Failed to allocate buffer\n", false,
         "A transcrição falhou: ggml_vulkan: Failed to allocate buffer"},
        {"failed to allocate memory\n", true, "A transcrição falhou: failed to allocate memory"},
        {"one\ntwo\nthree\nfour\nfive\n", false, "A transcrição falhou: two three four five"},
        {"\n  \n\n", false, "A transcrição falhou."},
        {"", true, "A transcrição falhou."},
    };
    for (const auto& c : cases) EXPECT_EQ(whisper_failure_text(c.log, c.use_gpu), c.text) << c.log;
}

TEST(WhisperCliArgs, EveryOptionInItsPlace) {
    WhisperCliRun run{.program = "/t/whisper/whisper-cli",
                      .model = "/t/m.bin",
                      .wav = "/w/a.wav",
                      .output_base = "/w/a",
                      .language = "pt"};
    EXPECT_EQ(whisper_cli_args(run, 6),
              (std::vector<std::string>{"-m", "/t/m.bin", "-f", "/w/a.wav", "-of", "/w/a", "-ojf", "-l", "pt",
                                        "-t", "6", "-pp", "-ng"}));
    // The same run with its optional parts set: "-ng" must vanish and the new options must follow
    // "-pp" in this order.
    run.use_gpu = true;
    run.dtw_preset = "tiny";
    run.vad_model = "/t/vad.bin";
    EXPECT_EQ(whisper_cli_args(run, 2),
              (std::vector<std::string>{"-m", "/t/m.bin", "-f", "/w/a.wav", "-of", "/w/a", "-ojf", "-l", "pt",
                                        "-t", "2", "-pp", "--dtw", "tiny", "--vad", "--vad-model",
                                        "/t/vad.bin", "--suppress-nst"}));
}

// "-ss" stands before "-i" so that ffmpeg seeks in the input instead of decoding up to the start.
// "-t" is a length, not an end: 12.5 to 42.5 gives 30.000. It is left out when the start is
// missing or the end lies before it, and a start of 0 needs no "-ss".
TEST(ExtractionArgs, RangeTable) {
    struct Case {
        std::optional<double> start, end;
        std::vector<std::string> middle;  // between the leading options and "-ar"
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {"-i", "/v.mp4", "-vn"}},
        {std::nullopt, 30.0, {"-i", "/v.mp4", "-vn"}},
        {12.5, 42.5, {"-ss", "12.500", "-i", "/v.mp4", "-vn", "-t", "30.000"}},
        {0.0, 30.0, {"-i", "/v.mp4", "-vn", "-t", "30.000"}},
        {20.0, 10.0, {"-ss", "20.000", "-i", "/v.mp4", "-vn"}},
        {1.0, std::nullopt, {"-ss", "1.000", "-i", "/v.mp4", "-vn"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected{"-y", "-hide_banner", "-loglevel", "error"};
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.insert(expected.end(), {"-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le", "/w/a.wav"});
        EXPECT_EQ(extraction_args("/v.mp4", "/w/a.wav", c.start, c.end), expected);
    }
}

TEST(ModelIds, PresetsAndSafeNames) {
    EXPECT_EQ(dtw_preset("tiny"), "tiny");
    EXPECT_EQ(dtw_preset("medium"), "medium");
    EXPECT_EQ(dtw_preset("large-v3"), "large.v3");
    EXPECT_EQ(dtw_preset("large-v3-turbo"), "large.v3.turbo");
    EXPECT_EQ(dtw_preset("my-finetune"), std::nullopt);
    for (const char* id : {"tiny", "large-v3-turbo", "my_model.q5", "A-1"})
        EXPECT_TRUE(is_safe_model_id(id)) << id;
    // An id becomes part of a file name, so separators and ".." are refused, the latter even
    // inside a word as in "a..b".
    for (const char* id : {"", "..", "a..b", "../x", "a/b", "a b", "ç"})
        EXPECT_FALSE(is_safe_model_id(id)) << id;
}

}  // namespace
}  // namespace qv::whisper
