// The transcription run on the real whisper-cli (built by scripts/setup.sh) with a model of random
// weights and a voice detector model that is not one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "real_whisper.h"
#include "support/command_harness.h"
#include "support/media_home.h"
#include "support/polling.h"
#include "support/process_groups.h"
#include "whisper/runner/commands.h"
#include "whisper/runner/whisper_state.h"

namespace qv::whisper {
namespace {

namespace fs = std::filesystem;
using Event = std::pair<std::string, int>;

// Lays out a tools folder like an installed one and runs the transcription commands in it.
// GoogleTest builds a new fixture for each test, so no files or state pass from one test to the
// next.
class RealProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        // A missing program fails the test instead of skipping it, and the fatal failure here also
        // keeps the test body from running.
        const std::string missing = test::real_whisper_cli_missing();
        if (!missing.empty()) GTEST_FAIL() << missing;
        const fs::path whisper = home.root / "tools" / "whisper";
        fs::create_directories(whisper / "models");
        fs::create_directories(home.content);
        fs::create_symlink(test::real_whisper_cli(), whisper / "whisper-cli");
        test::write_random_whisper_model(whisper / "models" / "ggml-tiny.bin");
        // Bytes that are no model: the program stops with an error while loading the voice detector.
        testing::write_test_file(whisper / "models" / "ggml-silero-v5.1.2.bin", std::string(4096, '\x5a'));
        // Has to be in place before a run starts, because wait_for_program reads the child's pid
        // from this same state.
        harness.states.emplace<WhisperState>();
    }

    // ffmpeg generates the noise itself, so no media file is needed. Tests pass the same number of
    // seconds to options().
    void make_sound(const std::string& name, int seconds) {
        testing::run_system_ffmpeg({"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "anoisesrc=amplitude=0.3:duration=" + std::to_string(seconds), "-c:a",
                                    "aac", (home.content / name).string()});
    }

    // The GPU stays off, which keeps the work on the processor, where the CPU ticks of the process
    // can show it.
    Json options(const std::string& source, int seconds, const char* usage, bool vad) const {
        return {{"sourceRel", source},     {"model", "tiny"}, {"language", "pt"},
                {"wordTimestamps", false}, {"useGpu", false}, {"durationSeconds", seconds},
                {"resourceUsage", usage},  {"vad", vad}};
    }

    // Returns only with the outcome of the run, so a test that cancels has to call it on another
    // thread.
    Result<Json> transcribe(const Json& options) {
        return harness.call("transcribe_video", {{"options", options}});
    }

    std::optional<pid_t> wait_for_program() {
        return test::wait_for_whisper_cli(harness.states.get<WhisperState>());
    }

    std::vector<Event> progress_events() {
        std::vector<Event> out;
        for (auto& [name, payload] : harness.take_events())
            if (name == kTranscribeEvent)
                out.emplace_back(payload.at("stage"), payload.at("percent").get<int>());
        return out;
    }

    // A folder that does not exist counts as empty.
    bool temp_is_empty() const {
        const fs::path temp = home.root / "whisper_temp";
        return !fs::exists(temp) || fs::is_empty(temp);
    }

    // Declared before the harness so that it is destroyed after it: the folders outlive whatever
    // the harness still holds.
    testing::MediaDataHome home;
    testing::CommandHarness harness{transcription_commands()};
};

TEST_F(RealProgram, RetriesOnceWithoutTheVoiceDetectorThatFails) {
    make_sound("talk.m4a", 2);
    auto answer = transcribe(options("talk.m4a", 2, "maximum", true));
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(answer->at("language"), "pt");
    EXPECT_TRUE(answer->at("segments").is_array());

    const auto events = progress_events();
    // The fewest possible: extracting, transcribing, transcribing again for the retry, and done.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], (Event{"extracting", 0}));
    EXPECT_EQ(events[1], (Event{"transcribing", 0}));
    EXPECT_EQ(events.back(), (Event{"done", 100}));
    // The first run stops on the voice detector before any progress; the retry is announced again.
    EXPECT_EQ(events[2], (Event{"transcribing", 0}));
    // Covers what lies between the retry's announcement and the last event; with exactly four
    // events it checks nothing.
    for (std::size_t i = 3; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].first, "transcribing");
        EXPECT_LE(events[i].second, 99);
    }
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(RealProgram, CancelWhileThrottledKillsTheGroup) {
    make_sound("long.m4a", 60);
    auto answer =
        std::async(std::launch::async, [&] { return transcribe(options("long.m4a", 60, "idle", false)); });
    const auto pid = wait_for_program();
    ASSERT_TRUE(pid) << "whisper-cli never started";
    // Cancel while the cycle has it stopped, the case that must not leave it so.
    ASSERT_TRUE(testing::wait_until([&] {
        // 'T' is the stopped state in /proc. A process that is already gone ends the wait too, so
        // the outcome below explains the failure instead of a timeout here.
        const auto sample = test::sample_process(*pid);
        return !sample || sample->state == 'T';
    }));
    ASSERT_TRUE(harness.call("cancel_transcription"));
    const auto outcome = answer.get();
    ASSERT_FALSE(outcome) << "the program finished before the cancel; give it longer sound";
    EXPECT_EQ(outcome.error_text(), "Transcrição cancelada.");
    // The program's pid also serves as the id of its process group, so this waits for its children
    // as well.
    EXPECT_TRUE(testing::wait_until([&] { return !testing::group_alive(*pid); }));
    EXPECT_TRUE(temp_is_empty());
}

// The program over the same wall time under each usage, then a cancel.
TEST_F(RealProgram, ResourceUsageBoundsTheCpuShare) {
    make_sound("long.m4a", 60);
    // Starts a run, samples the program for three seconds, then cancels and collects the outcome.
    // The 60 s of sound must keep the program busy beyond the window, or the share would be taken
    // from a process that has ended.
    auto measure = [&](const char* usage) {
        test::CpuWindow out;
        auto answer =
            std::async(std::launch::async, [&] { return transcribe(options("long.m4a", 60, usage, false)); });
        const auto pid = wait_for_program();
        // EXPECT and not ASSERT, which returns without a value and so cannot compile in a lambda
        // that returns one. The later steps therefore test pid themselves.
        EXPECT_TRUE(pid) << "whisper-cli never started";
        if (pid) out = test::measure_cpu_window(*pid, std::chrono::seconds(3));
        EXPECT_TRUE(harness.call("cancel_transcription"));
        const auto outcome = answer.get();
        EXPECT_FALSE(outcome) << usage << ": the program finished inside the window; give it longer sound";
        if (pid) {
            EXPECT_TRUE(testing::wait_until([&] { return !testing::group_alive(*pid); }));
        }
        return out;
    };
    const test::CpuWindow full = measure("maximum");
    // Without any ticks here the comparison of idle against full at the end would mean nothing.
    ASSERT_GT(full.ticks, 0);
    EXPECT_FALSE(full.seen_stopped);  // maximum starts no throttle
    const test::CpuWindow idle = measure("idle");
    const test::CpuWindow medium = measure("medium");
    EXPECT_TRUE(idle.seen_stopped);
    // Exact equality holds because the share is a count divided by itself when no sample was
    // stopped, such as 500 / 500.
    EXPECT_EQ(full.running_share, 1.0);
    // The share counts samples, not CPU time: 100 running out of 300 gives a third. The tolerance
    // allows for sampling that falls unevenly on the stop and go cycle.
    EXPECT_NEAR(idle.running_share, 1.0 / 3, 0.1);
    EXPECT_NEAR(medium.running_share, 0.5, 0.1);
    // Less CPU time throttled; its exact share holds only on a machine that is otherwise idle.
    EXPECT_LT(idle.ticks, full.ticks);
    EXPECT_TRUE(temp_is_empty());
}

}  // namespace
}  // namespace qv::whisper
