/*
 * Checks how encoder names are read and how ffmpeg is probed for hardware encoders that work. The
 * tests use the system's ffmpeg or small shell scripts put in its place, which hang or exit with a
 * chosen code. probe_encoder() tries one kind under a time limit, and detect_working_encoders()
 * runs the probes side by side and keeps the kinds that succeeded. Several checks measure real
 * time and so depend on the load of the machine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"
#include "tools/dependencies.h"
#include "tools/encoder.h"

namespace qv::tools {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(Encoder, NamesReadStrictly) {
    EXPECT_EQ(platform_hw_encoders(), (std::vector<EncoderKind>{EncoderKind::Nvidia, EncoderKind::Vaapi}));
    // Every kind has to survive the way from name to JSON and back, so a kind added to one side
    // only fails here.
    for (EncoderKind kind : kAllEncoderKinds) {
        auto read = records::read_json<EncoderKind>(Json(std::string(encoder_name(kind))));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, kind);
    }
    EXPECT_EQ(records::read_json<EncoderKind>(Json("NVIDIA")).error_text(),
              "unknown variant `NVIDIA`, expected one of `cpu`, `nvidia`, `amd`, `vaapi`");
    EXPECT_EQ(records::read_json<EncoderKind>(Json(nullptr)).error_text(),
              "invalid type: null, expected enum EncoderKind");
    EXPECT_FALSE(records::read_json<EncoderKind>(Json("auto")));
}

TEST(Encoder, DebiansFfmpegHasNoWorkingHardwareEncoderHere) {
    testing::TempDir tools;
    fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");
    auto ffmpeg = resolve_tool_in(tools.path(), "ffmpeg");
    ASSERT_TRUE(ffmpeg);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(detect_working_encoders(*ffmpeg).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 16s);
}

// Tells whether a process still runs, from /proc. A vanished process leaves the text empty. The
// command name stands in parentheses and may itself contain ")", so the state is found two
// characters after the last one: "12 (sleep) S 1" gives S. A killed process that nobody has reaped
// yet shows Z and counts as ended.
bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.empty()) return false;
    const char state = text[text.rfind(')') + 2];
    return state != 'Z' && state != 'X';
}

TEST(Encoder, AHangingProbeIsKilledAtTheLimitWithItsGroup) {
    // A stand-in ffmpeg that starts a helper, notes its pid, and hangs.
    testing::TempDir tools;
    const fs::path pid_file = tools / "helper.pid";
    // The shell's $! is the pid of the helper put in the background. The path stands in single
    // quotes, so it must not contain one.
    testing::write_test_file(tools / "ffmpeg",
                             "#!/bin/sh\nsleep 60 &\necho $! > '" + pid_file.string() + "'\nsleep 60\n");
    ::chmod((tools / "ffmpeg").c_str(), 0755);

    const auto started = std::chrono::steady_clock::now();
    // The limit leaves room for a busy machine to start the shell and its helper.
    EXPECT_EQ(probe_encoder(tools / "ffmpeg", EncoderKind::Nvidia, 1500ms), std::nullopt);
    const auto took = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the probe really hung until the limit instead of failing at the
    // start; the upper one shows that the 60-second sleep was not waited for.
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 6s);

    // Throws if the file is empty, so the script must have written the pid before the limit ended
    // it.
    const pid_t helper = std::stoi(testing::read_test_file(pid_file));
    // A killed process may take a moment to disappear, so this polls for up to 100 times 10 ms,
    // one second.
    for (int i = 0; i < 100 && running(helper); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(running(helper)) << "the probe's helper survived";

    // Both probes run at the same time: two hanging ones take one limit, not two.
    const auto both_started = std::chrono::steady_clock::now();
    EXPECT_TRUE(detect_working_encoders(tools / "ffmpeg", 1500ms).empty());
    // One after the other, two probes would need at least 3000 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - both_started, 2900ms);
}

TEST(Encoder, AProbeThatExitsZeroCounts) {
    testing::TempDir tools;
    testing::write_test_file(tools / "ffmpeg",
                             "#!/bin/sh\ncase \"$*\" in *h264_vaapi*) exit 0;; esac\nexit 1\n");
    ::chmod((tools / "ffmpeg").c_str(), 0755);
    // The script looks through its whole argument line and exits with 0 only where h264_vaapi
    // appears, so the other probe gets 1 and is left out.
    EXPECT_EQ(detect_working_encoders(tools / "ffmpeg"), (std::vector<EncoderKind>{EncoderKind::Vaapi}));
    // A program that cannot be started gives the same empty result as a failed probe.
    EXPECT_EQ(probe_encoder(tools / "missing-ffmpeg", EncoderKind::Vaapi), std::nullopt);
}

}  // namespace
}  // namespace qv::tools
