/*
 * Checks how the output of a failed ffmpeg run is reduced to one message for the user.
 * classify_ffmpeg_error() chooses a key line, puts related lines before it, removes the addresses
 * from the tags and shortens long results, or gives driver advice when a hardware encoder could
 * not start. The helpers that read tags and step through meaningful lines are also tested alone.
 * The last test sends a real failure through the child process, the capped log and the classifier.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "process/spawn.h"
#include "support/temp_dir.h"
#include "tools/dependencies.h"
#include "tools/ffmpeg_args.h"
#include "tools/ffmpeg_error.h"
#include "tools/proc_log.h"

namespace qv::tools {
namespace {

const std::string kHint =
    "Atualize o driver da placa de vídeo ou troque o codificador para CPU em Configurações > Sistema.";

// Builds the whole expected advice. The detail is the message of the encoder's own line without
// its tag, so a case passes only the bare text.
std::string advice(const std::string& vendor, const std::string& detail) {
    return "A codificação por hardware (" + vendor + ") falhou ao iniciar. " + kHint + " Detalhe: " + detail;
}

TEST(FfmpegError, Cases) {
    struct Case {
        const char* name;
        std::string output;
        std::string expected;
    };
    const std::string long_key = "Error " + std::string(344, 'e');  // 350 characters
    const std::string exact = "Error " + std::string(294, 'x');     // 300 characters
    // Contains no "error" and is longer than 300 characters, to show that the fallback to the last
    // meaningful line is not shortened.
    const std::string long_plain = "[out @ 0x1] " + std::string(400, 'p');
    // Context is taken backwards from the key line, at most two lines, and ends at a line with
    // "error" or of another component. With three mp4 lines before the error, line one is lost.
    // Components need not be equal: a key line tagged vost#0:0/h264_nvenc takes a line tagged
    // h264_nvenc. "Error while opening encoder" alone brings advice for VAAPI but not for NVENC,
    // where the driver line is present in the case that does. A key line of 350 characters keeps
    // 297 and gains an ellipsis, while one of 300 stays whole.
    const Case cases[] = {
        {"white space only", " \n\t \n", "ffmpeg não retornou nenhuma saída."},
        {"only follow-on lines: the last is the key",
         "ffmpeg version 6\n[out#0/mp4 @ 0x55] Error opening output file out.mp4.\nConversion failed!\n"
         "Error opening output files: No such file or directory\n",
         "Error opening output files: No such file or directory"},
        {"NVENC driver too old",
         "Stream mapping:\n  Stream #0:0 -> #0:0 (h264 (native) -> h264 (h264_nvenc))\nPress [q] to stop\n"
         "[h264_nvenc @ 0x55d0c0] Driver does not support the required nvenc API version. Required: 12.1 "
         "Found: 12.0\n"
         "[vost#0:0/h264_nvenc @ 0x55d0c1] Error while opening encoder - maybe incorrect parameters\n"
         "[vf#0:0 @ 0x55d0c2] Error sending frames to consumers: Function not implemented\nConversion "
         "failed!\n",
         advice("NVIDIA",
                "Driver does not support the required nvenc API version. Required: 12.1 Found: 12.0")},
        {"VAAPI with only opening encoder",
         "[h264_vaapi @ 0x1] No usable encoding entrypoint found for profile VAProfileH264High (7).\n"
         "[vost#0:0/h264_vaapi @ 0x2] Error while opening encoder for output stream #0:0\n",
         advice("AMD/Intel", "No usable encoding entrypoint found for profile VAProfileH264High (7).")},
        {"NVENC with only opening encoder gives no advice",
         "[h264_nvenc @ 0x1] InitializeEncoder failed: invalid param (8)\n"
         "[vost#0:0/h264_nvenc @ 0x2] Error while opening encoder for output stream #0:0\n",
         "[h264_nvenc] InitializeEncoder failed: invalid param (8) [vost#0:0/h264_nvenc] Error while opening "
         "encoder "
         "for output stream #0:0"},
        {"no line with error: the last meaningful line, uncut", "frame=1\n" + long_plain + "\n   indented\n",
         "[out] " + std::string(400, 'p')},
        {"no meaningful line: the last line of the output", "Press [q] to stop\n  indented  \n", "indented"},
        {"a 350-character key line is cut", long_key, long_key.substr(0, 297) + "…"},
        {"a 300-character message stays whole", exact, exact},
        {"at most two context lines",
         "[mp4 @ 0x1] line one\n[mp4 @ 0x4] line two\n[mp4 @ 0x5] line three\n[mp4 @ 0x6] Error writing "
         "trailer\n",
         "[mp4] line two [mp4] line three [mp4] Error writing trailer"},
        {"a line with error stops the context",
         "[mp4 @ 0x1] line one\n[mp4 @ 0x3] Task finished with error code: -22\n[mp4 @ 0x5] line three\n"
         "[mp4 @ 0x6] Error writing trailer\n",
         "[mp4] line three [mp4] Error writing trailer"},
        {"a line of another component stops the context",
         "[mp4 @ 0x2] first\n[aac @ 0x3] between\n[mp4 @ 0x6] Error writing trailer\n",
         "[mp4] Error writing trailer"},
        {"the key line without a component takes no context", "[mp4 @ 0x2] before\nError: something broke\n",
         "Error: something broke"},
        {"Input and Output lines are never key lines",
         "Input #0, error.mp4\nOutput #0, error.mkv\nReal error here\n", "Real error here"},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_ffmpeg_error(c.output), c.expected) << c.name;
}

TEST(FfmpegError, Helpers) {
    // The component comes back in lower case and without the address, so lines can be compared by
    // it.
    EXPECT_EQ(ffmpeg_line_component("[H264_NVENC @ 0x55] x"), "h264_nvenc");
    EXPECT_EQ(ffmpeg_line_component("[vost#0:0/h264_nvenc @ 0x55] x"), "vost#0:0/h264_nvenc");
    // A line without a tag, or with a bracket that never closes, has the empty component.
    EXPECT_EQ(ffmpeg_line_component("no tag"), "");
    EXPECT_EQ(ffmpeg_line_component("[open only"), "");
    // Works on tags anywhere in the line and keeps their names; an unclosed bracket at the end is
    // copied as it is.
    EXPECT_EQ(strip_ffmpeg_addresses("[a @ 0x1] x [b] y [c @ 0x2] z ["), "[a] x [b] y [c] z [");
    // Only tags at the front are removed, along with the spaces around them; "[c]" after the
    // message stays.
    EXPECT_EQ(strip_ffmpeg_tags("  [a @ 0x1] [b]  message [c]"), "message [c]");
    EXPECT_EQ(strip_ffmpeg_tags("[unclosed message"), "[unclosed message");

    // Of the eight lines two survive. Those starting with a space or tab, the empty one, and those
    // starting with Input or Press are skipped. "first " loses its trailing space, and "last" is
    // returned although no newline follows it.
    FfmpegLineWalker walker("  indented\nInput #0\nfirst \n\n\tx\n Output\nPress [q] to stop\nlast");
    EXPECT_EQ(walker.next_meaningful_ffmpeg_line(), "first");
    EXPECT_EQ(walker.next_meaningful_ffmpeg_line(), "last");
    EXPECT_EQ(walker.next_meaningful_ffmpeg_line(), std::nullopt);
}

TEST(FfmpegError, ARealNvencFailureGivesTheNvidiaAdvice) {
    // Debian's ffmpeg has NVENC built in but no NVIDIA driver here: the encoder fails to start.
    testing::TempDir tools;
    std::filesystem::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");
    auto ffmpeg = resolve_tool_in(tools.path(), "ffmpeg");
    ASSERT_TRUE(ffmpeg);
    process::SpawnOptions run;
    run.program = *ffmpeg;
    run.working_dir = tools.path();
    // The picture comes from ffmpeg's own colour source, so no input file is needed, and one frame
    // is enough to make the encoder start.
    run.args = {"-hide_banner", "-f", "lavfi", "-i", "color=c=black:s=256x256:r=30:d=0.1", "-frames:v", "1"};
    // Goes after the input and before the output, because ffmpeg applies options to the next file
    // named.
    push_video_encoder_args(run.args, EncoderKind::Nvidia, 20);
    // The null format discards the result, so nothing is written even if the encoder should start.
    run.args.insert(run.args.end(), {"-f", "null", "-"});
    CappedLog log;
    // The sink fills the log while the child runs, so the log has to live until run_child() has
    // returned.
    run.stderr_sink = capture_into(log);
    auto ended = process::run_child(std::move(run));
    ASSERT_TRUE(ended);
    // The child must have started and then failed; a start that fails would already stop the test
    // one line earlier.
    ASSERT_FALSE(ended->success());
    const std::string text = finish_capped_log(std::move(log));
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The detail after the prefix depends on the installed ffmpeg and is not compared.
    EXPECT_EQ(classify_ffmpeg_error(text).rfind(
                  "A codificação por hardware (NVIDIA) falhou ao iniciar. " + kHint, 0),
              0u)
        << text;
}

}  // namespace
}  // namespace qv::tools
