#include <gtest/gtest.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/performance.h"
#include "support/command_harness.h"
#include "support/media_home.h"
#include "support/polling.h"
#include "support/process_groups.h"
#include "whisper/runner/commands.h"
#include "whisper/runner/whisper_state.h"

namespace qv::whisper {
namespace {

namespace fs = std::filesystem;

// Offsets are milliseconds, so " Olá" comes back as 0.1 to 0.4. " mun" and "do" form one word,
// since only the first begins with a space, and span 500 to 900. The "[_BEG_]" marker must not
// show up as a word.
constexpr const char* kFixture = R"({
  "result": {"language": "pt"},
  "transcription": [
    {"offsets": {"from": 0, "to": 1000}, "text": " Olá mundo",
     "tokens": [{"text": "[_BEG_]", "offsets": {"from": 0, "to": 0}, "t_dtw": -1},
                {"text": " Olá", "offsets": {"from": 100, "to": 400}, "t_dtw": -1},
                {"text": " mun", "offsets": {"from": 500, "to": 700}, "t_dtw": -1},
                {"text": "do", "offsets": {"from": 700, "to": 900}, "t_dtw": -1}]}
  ]
})";

// Text without a leading number reads as 0, because from_chars then leaves the value untouched.
long long read_number(const fs::path& file) {
    const std::string text = testing::read_test_file(file);
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A data root with Debian's ffmpeg, the stand-in in whisper-cli's place, a model, the voice detector
// and a two-second clip in the content folder.
class Transcribe : public ::testing::Test {
  protected:
    Transcribe() {
        const fs::path whisper = home.root / "tools" / "whisper";
        fs::create_directories(whisper / "models");
        fs::create_directories(home.content);
        fs::create_symlink(QV_WHISPER_STAND_IN, whisper / "whisper-cli");
        testing::write_test_file(whisper / "models" / "ggml-tiny.bin", "model");
        testing::write_test_file(whisper / "models" / "ggml-silero-v5.1.2.bin", "vad");
        testing::write_test_file(fixture_file, kFixture);
        testing::make_test_clip(home.content / "clip.mp4", {.seconds = 2, .width = 64, .height = 48});
        // The commands share this one WhisperState, and the cancel tests look into the same
        // object.
        harness.states.emplace<WhisperState>();
    }

    // The defaults leave word times, voice detection and the GPU off, so a test sees the optional
    // arguments only when it asks for them. A key in `changes` replaces the default or adds a new
    // option such as startSeconds.
    Json options(Json changes = Json::object()) const {
        Json out = {{"sourceRel", "clip.mp4"},    {"model", "tiny"}, {"language", "pt"},
                    {"wordTimestamps", false},    {"useGpu", false}, {"durationSeconds", 2.5},
                    {"resourceUsage", "maximum"}, {"vad", false}};
        for (auto& [key, value] : changes.items()) out[key] = value;
        return out;
    }

    Result<Json> transcribe(Json changes = Json::object()) {
        return harness.call("transcribe_video", {{"options", options(std::move(changes))}});
    }

    // Other events are dropped and the order of arrival is kept, which the tests on first, second
    // and last event rely on.
    std::vector<std::pair<std::string, int>> progress_events() {
        std::vector<std::pair<std::string, int>> out;
        for (auto& [name, payload] : harness.take_events())
            if (name == kTranscribeEvent)
                out.emplace_back(payload.at("stage"), payload.at("percent").get<int>());
        return out;
    }

    // Each run of the stand-in: its lines between "cwd=" and "--".
    std::vector<std::vector<std::string>> runs() const {
        // No log file means the program was never started. In a run, index 0 is the folder, 1 the
        // size of the WAV, and the arguments begin at 2.
        std::vector<std::vector<std::string>> out;
        if (!fs::exists(log_file)) return out;
        std::istringstream log(testing::read_test_file(log_file));
        std::string line;
        while (std::getline(log, line)) {
            // Every block in the log opens with this line, so back() below has a run to add to.
            if (line.starts_with("cwd=")) out.emplace_back();
            if (line != "--") out.back().push_back(line);
        }
        return out;
    }

    // A folder that was never created counts as empty, so the check also fits runs refused early.
    bool temp_is_empty() const {
        const fs::path temp = home.root / "whisper_temp";
        return !fs::exists(temp) || fs::is_empty(temp);
    }

    // Order matters from here on: the paths are built from `home`, the environment from the paths.
    // Destruction runs backwards, so the harness goes first and the data root last.
    testing::MediaDataHome home;
    fs::path log_file = home.home / "stand-in.log";
    fs::path fixture_file = home.home / "fixture.json";
    testing::ScopedEnv log_env{"QV_STAND_IN_LOG", log_file.string()};
    testing::ScopedEnv fixture_env{"QV_STAND_IN_FIXTURE", fixture_file.string()};
    // Tests wanting another mode set a second ScopedEnv on the same variable for their own scope.
    testing::ScopedEnv mode_env{"QV_STAND_IN_MODE", "ok"};
    testing::CommandHarness harness{transcription_commands()};
};

TEST_F(Transcribe, RunsTheProgramOnTheExtractedRange) {
    auto answer =
        transcribe({{"wordTimestamps", true}, {"vad", true}, {"startSeconds", 0.5}, {"endSeconds", 1.5}});
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(
        answer->dump(),
        R"({"language":"pt","durationSeconds":1.0,"segments":[{"start":0.0,"end":1.0,"text":"Olá mundo",)"
        R"("words":[{"start":0.1,"end":0.4,"text":"Olá"},{"start":0.5,"end":0.9,"text":"mundo"}]}]})");

    const auto all = runs();
    ASSERT_EQ(all.size(), 1u);
    const auto& run = all[0];
    const fs::path temp = home.root / "whisper_temp";
    // Two log lines and the 19 arguments listed below.
    ASSERT_EQ(run.size(), 21u);
    EXPECT_EQ(run[0], "cwd=" + (home.root / "tools" / "whisper").string());
    // One second of 16 kHz mono 16-bit sound and its header.
    const std::string bytes = run[1].substr(run[1].find('=') + 1);
    std::size_t size = 0;
    std::from_chars(bytes.data(), bytes.data() + bytes.size(), size);
    // 16000 samples of two bytes make 32000, plus the header. The bounds leave some 30 to 45 ms of
    // slack for where the cut falls, while the whole clip would give about 64000 and fail.
    EXPECT_GE(size, 31000u);
    EXPECT_LE(size, 33500u);
    const std::string wav = run[5];
    EXPECT_EQ(fs::path(wav).parent_path(), temp);
    EXPECT_TRUE(wav.ends_with(".wav"));
    // "-of" is the WAV's path without its four-character ".wav", so the JSON lands beside it in
    // the temporary folder. "-ng" follows from useGpu being false, "--dtw" with its preset from
    // wordTimestamps, and the last four arguments from vad.
    const std::vector<std::string> expected{
        "-m",
        (home.root / "tools/whisper/models/ggml-tiny.bin").string(),
        "-f",
        wav,
        "-of",
        wav.substr(0, wav.size() - 4),
        "-ojf",
        "-l",
        "pt",
        "-t",
        std::to_string(settings::cpu_core_count()),
        "-pp",
        "-ng",
        "--dtw",
        "tiny",
        "--vad",
        "--vad-model",
        (home.root / "tools/whisper/models/ggml-silero-v5.1.2.bin").string(),
        "--suppress-nst"};
    EXPECT_EQ(std::vector<std::string>(run.begin() + 2, run.end()), expected);

    const auto events = progress_events();
    // The two opening events, at least one percentage and the closing one; how many percentages
    // arrive is left open.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), (std::pair<std::string, int>{"extracting", 0}));
    EXPECT_EQ(events[1], (std::pair<std::string, int>{"transcribing", 0}));
    EXPECT_EQ(events.back(), (std::pair<std::string, int>{"done", 100}));
    for (std::size_t i = 2; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].first, "transcribing");
        // Holding the program's own figures to 99 keeps 100 for "done".
        EXPECT_LE(events[i].second, 99);  // the program's 105 included
    }
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Transcribe, RetriesOnceWithoutDtwAndVoiceDetection) {
    testing::ScopedEnv mode("QV_STAND_IN_MODE", "fail-with-options");
    testing::ScopedEnv text("QV_STAND_IN_STDERR", "dtw: alignment heads not found\n");
    auto answer = transcribe({{"wordTimestamps", true}, {"vad", true}});
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(answer->at("segments").size(), 1u);

    const auto all = runs();
    // Exactly two: the options go together in a single retry, not one after the other.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(std::find(all[0].begin(), all[0].end(), "--vad"), all[0].end());
    for (const char* dropped : {"--dtw", "--vad", "--vad-model", "--suppress-nst"})
        EXPECT_EQ(std::find(all[1].begin(), all[1].end(), dropped), all[1].end()) << dropped;

    const auto events = progress_events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], (std::pair<std::string, int>{"extracting", 0}));
    EXPECT_EQ(events[1], (std::pair<std::string, int>{"transcribing", 0}));
    // The failed run exits before it prints any percentage, so the restart at 0 comes directly
    // after the first one.
    EXPECT_EQ(events[2], (std::pair<std::string, int>{"transcribing", 0}));  // the retry
    EXPECT_EQ(events.back(), (std::pair<std::string, int>{"done", 100}));
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Transcribe, FailuresOfTheProgram) {
    testing::ScopedEnv mode("QV_STAND_IN_MODE", "fail");
    struct Case {
        std::string stderr_text;
        bool use_gpu;
        std::string answer;
    };
    // The message quotes the last four lines of standard error, so "a" is cut from the five. Blank
    // output leaves the bare sentence. An allocation failure turns into advice about the graphics
    // card only when the GPU was asked for; the same text on the CPU is quoted as it is.
    const std::vector<Case> cases = {
        {"", false, "A transcrição falhou."},
        {"\n   \n", true, "A transcrição falhou."},
        {"a\nb\nc\nd\nggml_vulkan: failed to allocate buffer\n", true,
         "O modelo selecionado é pesado demais pra memória da sua placa de vídeo. Use um modelo mais leve "
         "(ex.: "
         "turbo) ou mude o processamento pra CPU nas opções (mais lento)."},
        {"a\nb\nc\nd\nggml_vulkan: failed to allocate buffer\n", false,
         "A transcrição falhou: b c d ggml_vulkan: failed to allocate buffer"},
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so each case runs with its own error text.
        testing::ScopedEnv text("QV_STAND_IN_STDERR", c.stderr_text);
        auto answer = transcribe({{"useGpu", c.use_gpu}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), c.answer);
        EXPECT_TRUE(temp_is_empty());
    }
    EXPECT_EQ(runs().size(), cases.size());  // no retry without DTW or voice detection
}

TEST_F(Transcribe, ChecksBeforeAnyWork) {
    testing::write_test_file(home.content / "empty.mp4", "");
    struct Case {
        Json changes;
        std::string answer;
    };
    // "base" is in the model table but has no file, so it counts as not installed; a path in place
    // of an id is refused as unknown. A missing absolute path gets the same answer as a missing
    // relative one.
    const std::vector<Case> cases = {
        {{{"model", "base"}}, "Modelo 'base' não está instalado."},
        {{{"model", "../../../../etc/passwd"}}, "Modelo desconhecido: ../../../../etc/passwd"},
        {{{"sourceRel", "missing.mp4"}}, "Arquivo de vídeo não encontrado."},
        {{{"sourceRel", (home.home / "missing.mp4").string()}}, "Arquivo de vídeo não encontrado."},
    };
    for (const auto& c : cases) {
        auto answer = transcribe(c.changes);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), c.answer);
    }
    // The file exists and passes the first checks, so the refusal comes from ffmpeg, still before
    // the program starts.
    auto unreadable = transcribe({{"sourceRel", "empty.mp4"}});
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error_text().starts_with("Falha ao extrair áudio: ")) << unreadable.error_text();
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(temp_is_empty());

    // A model outside the table whose file exists runs, without a DTW preset.
    testing::write_test_file(home.root / "tools/whisper/models/ggml-my-finetune.bin", "model");
    ASSERT_TRUE(transcribe({{"model", "my-finetune"}, {"wordTimestamps", true}}));
    // Index 0 is this run, since none of the refused calls above reached the program.
    const auto run = runs().at(0);
    EXPECT_EQ(std::find(run.begin(), run.end(), "--dtw"), run.end());

    testing::write_test_file(fixture_file, "{not json");
    auto garbled = transcribe();
    ASSERT_FALSE(garbled);
    EXPECT_TRUE(garbled.error_text().starts_with("Transcrição em formato inesperado: "))
        << garbled.error_text();
    EXPECT_TRUE(temp_is_empty());

    fs::remove(home.root / "tools/whisper/whisper-cli");
    EXPECT_EQ(transcribe().error_text(), "Componente de transcrição não instalado.");
}

TEST_F(Transcribe, RefusesMalformedOptions) {
    // Malformed options are refused while the arguments are decoded, which the empty run log at
    // the end confirms.
    Json missing = options();
    missing.erase("model");
    auto refused = harness.call("transcribe_video", {{"options", missing}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(),
              "invalid args `options` for command `transcribe_video`: missing field `model`");
    auto wrong = transcribe({{"resourceUsage", "turbo"}});
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error_text().find("unknown variant `turbo`"), std::string::npos) << wrong.error_text();
    EXPECT_TRUE(runs().empty());
}

TEST_F(Transcribe, CancelDuringTheProgramKillsItsGroup) {
    testing::ScopedEnv mode("QV_STAND_IN_MODE", "hang");
    const fs::path ready = home.home / "ready";
    testing::ScopedEnv ready_env("QV_STAND_IN_READY", ready.string());
    // Under "idle" the program is paused and resumed in turns, so the cancel has to work in the
    // middle of that cycle too.
    auto answer = std::async(std::launch::async, [&] { return transcribe({{"resourceUsage", "idle"}}); });
    // The file exists a moment before the pid is in it, hence the check on its size.
    ASSERT_TRUE(testing::wait_until([&] { return fs::exists(ready) && fs::file_size(ready) > 0; }));
    const auto pid = static_cast<pid_t>(read_number(ready));

    auto cancelled = harness.call("cancel_transcription");
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->is_null());
    const auto outcome = answer.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error_text(), "Transcrição cancelada.");
    // Polled, because the processes may vanish slightly after the command has answered.
    EXPECT_TRUE(testing::wait_until([&] { return !testing::group_alive(pid); }));
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Transcribe, CancelDuringTheExtractionKillsFfmpeg) {
    // ffmpeg waits on a pipe that no one writes, so it is still extracting when the cancel comes.
    const fs::path fifo = home.home / "stalled.mp4";
    // Opening a FIFO for reading blocks until a writer opens it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto answer = std::async(std::launch::async, [&] { return transcribe({{"sourceRel", fifo.string()}}); });
    auto& state = harness.states.get<WhisperState>();
    std::optional<pid_t> pid;
    ASSERT_TRUE(testing::wait_until([&] {
        // The command sets `child` from the other thread, so it is read under its mutex. The pid
        // is copied because `child` is cleared when the run ends.
        std::lock_guard lock(state.child_mutex);
        pid = state.child;
        return pid.has_value();
    }));

    ASSERT_TRUE(harness.call("cancel_transcription"));
    const auto outcome = answer.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error_text(), "Transcrição cancelada.");
    EXPECT_TRUE(testing::wait_until([&] { return !testing::group_alive(*pid); }));
    // Confirms that the child cancelled was ffmpeg: whisper-cli was never reached.
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(temp_is_empty());
    std::lock_guard lock(state.child_mutex);
    // A pid left behind could later belong to another process, which a further cancel would then
    // hit.
    EXPECT_FALSE(state.child);
}

TEST_F(Transcribe, CancelWithNothingRunningOnlySetsTheFlag) {
    ASSERT_TRUE(harness.call("cancel_transcription"));
    EXPECT_TRUE(harness.states.get<WhisperState>().cancelled);
    ASSERT_TRUE(transcribe());  // the next run clears it
}

// The stand-in spins for the same wall time under each usage; the time it was let run shows the duty
// cycle.
TEST_F(Transcribe, ResourceUsageBoundsTheCpuShare) {
    testing::ScopedEnv mode("QV_STAND_IN_MODE", "burn");
    testing::ScopedEnv burn("QV_STAND_IN_BURN_MS", "2000");
    const fs::path cpu_file = home.home / "cpu";
    testing::ScopedEnv cpu("QV_STAND_IN_CPU", cpu_file.string());
    auto run_time = [&](const char* usage) {
        auto answer = transcribe({{"resourceUsage", usage}});
        EXPECT_TRUE(answer) << answer.error_text();
        return static_cast<double>(read_number(cpu_file));
    };
    const double full = run_time("maximum");
    // Also guards the divisions below against zero.
    ASSERT_GT(full, 0);
    // A third of the time is about 667 ms of the 2000, a half about 1000. The tolerance accepts
    // 0.23 to 0.43 for "idle" and 0.4 to 0.6 for "medium".
    EXPECT_NEAR(run_time("idle") / full, 1.0 / 3, 0.1);
    EXPECT_NEAR(run_time("medium") / full, 0.5, 0.1);
}

}  // namespace
}  // namespace qv::whisper
