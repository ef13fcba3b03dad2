/*
 * Checks how text printed by ffprobe becomes a number of seconds, which arguments ffprobe is
 * started with, and that a probe running past its time limit leaves no process behind. The first
 * two tests call the helpers directly. The last one puts a shell script in ffprobe's place and
 * really runs it, so it needs a POSIX shell and /proc.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "audios/duration.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace qv::audios {
namespace {

namespace fs = std::filesystem;

TEST(AudioDuration, OnlyOneWholeFiniteNumberIsALength) {
    struct Case {
        const char* output;
        std::optional<double> seconds;
    };
    for (const Case& c :
         {Case{"3.500000\n", 3.5}, Case{" 12 \r\n", 12.0}, Case{"+2.5", 2.5}, Case{"1e1", 10.0},
          Case{"-0.5", -0.5}, Case{"N/A\n", std::nullopt}, Case{"", std::nullopt}, Case{"3,5", std::nullopt},
          Case{"1.5abc", std::nullopt}, Case{"1.5\n2.0", std::nullopt}, Case{"inf", std::nullopt},
          Case{"nan", std::nullopt}, Case{"1e999", std::nullopt}})
        EXPECT_EQ(duration_from_ffprobe_output(c.output), c.seconds) << c.output;
}

TEST(AudioDuration, ArgumentsNameTheFileAbsolutely) {
    qv::testing::TempDir dir;
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    // A bare "-x.wav" would read as an option; an absolute path starts with a slash instead. The
    // relative name is resolved against the current directory, so the call has to come before the
    // old directory is restored.
    const auto args = audio_duration_args("-x.wav");
    fs::current_path(here);
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[2], "-protocol_whitelist");
    EXPECT_EQ(args[3], "file");
    EXPECT_EQ(args.back(), (dir.path() / "-x.wav").string());
}

// An ffprobe that never answers is killed with everything it started once the limit passes.
TEST(AudioDuration, AProbeThatNeverEndsIsKilledWithItsGroup) {
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    const fs::path tools = home / "data" / "QuorVantoSoftware" / "tools";
    fs::create_directories(tools);
    const fs::path pid_file = home / "sleeper.pid";
    // The script notes the pid of its background sleep and then waits for it. Killing the shell
    // alone would leave that sleep running, which is what the recorded pid reveals.
    qv::testing::write_test_file(tools / "ffprobe",
                                 "#!/bin/sh\nsleep 600 &\necho $! > '" + pid_file.string() + "'\nwait\n");
    ::chmod((tools / "ffprobe").c_str(), 0755);

    EXPECT_EQ(probe_audio_duration(home / "a.wav", std::chrono::milliseconds(300)), std::nullopt);
    const std::string noted = qv::testing::read_test_file(pid_file);
    int pid = 0;
    ASSERT_EQ(std::from_chars(noted.data(), noted.data() + noted.size(), pid).ec, std::errc());
    // The sleeper was reparented when the script died; once killed it is reaped by its new parent.
    EXPECT_TRUE(qv::testing::wait_until([pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) return true;
        const std::string fields(std::istreambuf_iterator<char>(stat), {});
        // The name in parentheses may itself contain spaces or brackets, so the state is located
        // from the last ')': in "42 (sleep) S 1" it sits two characters further on. Z is a dead
        // process that has not been reaped yet, which counts as killed.
        const std::size_t name_end = fields.rfind(')');
        return name_end != std::string::npos && fields.substr(name_end + 2, 1) == "Z";
    }));
}

}  // namespace
}  // namespace qv::audios
