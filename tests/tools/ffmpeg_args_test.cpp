/*
 * Checks the ffmpeg arguments built for thread limits, read rate, video encoders and filter
 * graphs. The expected lists are compared whole, so a change of order or spelling shows up as well
 * as a wrong value. No test here starts ffmpeg, and the folder searched for render nodes is passed
 * in, which keeps the results independent of the machine's graphics devices.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "tools/ffmpeg_args.h"

namespace qv::tools {
namespace {

using Args = FfmpegArgs;
namespace fs = std::filesystem;

TEST(FfmpegArgs, ThreadArgsFollowTheCount) {
    Args none;
    push_thread_args(none, std::nullopt);
    EXPECT_TRUE(none.empty());
    Args four{"-y"};
    push_thread_args(four, 4);
    // One count goes to all three options, after the arguments that were already there.
    EXPECT_EQ(four, (Args{"-y", "-threads", "4", "-filter_threads", "4", "-filter_complex_threads", "4"}));
}

TEST(FfmpegArgs, ReadRateFromTheSpeedLimit) {
    using settings::SpeedLimit;
    // No limit gives no value at all, which differs from a rate of zero.
    EXPECT_EQ(readrate_for(SpeedLimit::None), std::nullopt);
    EXPECT_EQ(readrate_for(SpeedLimit::Times8), "8");
    EXPECT_EQ(readrate_for(SpeedLimit::Times4), "4");
    EXPECT_EQ(readrate_for(SpeedLimit::Times2), "2");
}

TEST(FfmpegArgs, EncoderArgumentsPerKind) {
    // Because the folder is empty, every VAAPI case expects the fallback renderD128.
    testing::TempDir no_dri;  // an empty folder: no render node
    // The Cpu cases pin the quality to two digits, so 5 becomes "05" and 0 becomes "00". The VAAPI
    // cases vary `before`, since that encoder needs its upload filter joined to filters already
    // asked for.
    struct Case {
        EncoderKind kind;
        std::uint8_t quality;
        Args before;
        Args expected;
    };
    // clang-format off
    const Case cases[] = {
        {EncoderKind::Cpu, 20, {}, {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p"}},
        {EncoderKind::Cpu, 5, {}, {"-c:v", "libx264", "-preset", "veryfast", "-crf", "05", "-pix_fmt", "yuv420p"}},
        {EncoderKind::Cpu, 0, {}, {"-c:v", "libx264", "-preset", "veryfast", "-crf", "00", "-pix_fmt", "yuv420p"}},
        {EncoderKind::Nvidia, 20, {},
         {"-c:v", "h264_nvenc", "-preset", "p4", "-rc", "vbr", "-cq", "20", "-pix_fmt", "yuv420p"}},
        {EncoderKind::Amd, 23, {},
         {"-c:v", "h264_amf", "-quality", "balanced", "-rc", "cqp", "-qp_i", "23", "-qp_p", "23", "-pix_fmt",
          "yuv420p"}},
        {EncoderKind::Vaapi, 20, {},
         {"-vaapi_device", "/dev/dri/renderD128", "-vf", "format=nv12,hwupload", "-c:v", "h264_vaapi", "-rc_mode",
          "CQP", "-qp", "20"}},
        {EncoderKind::Vaapi, 20, {"-i", "in.mp4", "-vf", "scale=1280:720"},
         {"-i", "in.mp4", "-vf", "scale=1280:720", "-vaapi_device", "/dev/dri/renderD128", "-vf",
          "scale=1280:720,format=nv12,hwupload", "-c:v", "h264_vaapi", "-rc_mode", "CQP", "-qp", "20"}},
        {EncoderKind::Vaapi, 20, {"-vf", "a", "-vf", "b"},
         {"-vf", "a", "-vf", "b", "-vaapi_device", "/dev/dri/renderD128", "-vf", "b,format=nv12,hwupload", "-c:v",
          "h264_vaapi", "-rc_mode", "CQP", "-qp", "20"}},
        {EncoderKind::Vaapi, 20, {"-vf"},
         {"-vf", "-vaapi_device", "/dev/dri/renderD128", "-vf", "format=nv12,hwupload", "-c:v", "h264_vaapi",
          "-rc_mode", "CQP", "-qp", "20"}},
        {EncoderKind::Vaapi, 20, {"-filter_complex", "[0:v]null[v]"},
         {"-filter_complex", "[0:v]null[v]", "-vaapi_device", "/dev/dri/renderD128", "-c:v", "h264_vaapi",
          "-rc_mode", "CQP", "-qp", "20"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        Args args = c.before;
        // For VAAPI the value of the last -vf is repeated with the upload added: "a" then "b"
        // gives "b,format=nv12,hwupload". The earlier options stay in the list, and ffmpeg uses
        // the last one. A closing -vf without a value counts as no filter. After -filter_complex
        // no -vf is added, because the upload then belongs in the graph, which add_vaapi_upload()
        // handles.
        push_video_encoder_args(args, c.kind, c.quality, no_dri.path());
        // The quality is an 8-bit type and would print as a character without the cast.
        EXPECT_EQ(args, c.expected) << encoder_name(c.kind) << " " << int(c.quality);
    }
}

TEST(FfmpegArgs, SmallestRenderNode) {
    // A folder that cannot be listed gives the default node instead of an error.
    EXPECT_EQ(next_render_node("/nonexistent/dri"), "/dev/dri/renderD128");
    testing::TempDir dri;
    // Only names matter, so plain files will do. card0 and by-path are passed over, and 128 wins
    // although 129 is written first.
    for (const char* name : {"card0", "renderD129", "renderD128", "by-path"})
        testing::write_test_file(dri / name, "");
    // The name found is placed under /dev/dri, not under the folder that was searched.
    EXPECT_EQ(next_render_node(dri.path()), "/dev/dri/renderD128");
    testing::TempDir only_other;
    testing::write_test_file(only_other / "renderD130", "");
    testing::write_test_file(only_other / "card1", "");
    // A number other than 128 shows that the answer comes from the listing and not from the
    // fallback.
    EXPECT_EQ(next_render_node(only_other.path()), "/dev/dri/renderD130");
}

TEST(FfmpegArgs, VaapiUploadInAGraph) {
    struct Case {
        EncoderKind kind;
        std::string graph;
        std::string label;
        std::string expected;
    };
    // The output label is renamed with _pre and a new chain uploads from it to the old label, so
    // whatever maps "[v]" still works. Where the label occurs twice, only the last one is renamed:
    // the [v] after split stays. A closing ";" is dropped before the chain is joined, so no empty
    // chain arises. A graph without the label, or another encoder kind, comes back unchanged, its
    // closing ";" included.
    const Case cases[] = {
        {EncoderKind::Vaapi, "[0:v]scale=1280:720[outv]", "[outv]",
         "[0:v]scale=1280:720[outv_pre];[outv_pre]format=nv12,hwupload[outv]"},
        {EncoderKind::Vaapi, "[0:v]null[v];", "[v]", "[0:v]null[v_pre];[v_pre]format=nv12,hwupload[v]"},
        {EncoderKind::Vaapi, "[0:v]split[v][w];[w]null[v]", "[v]",
         "[0:v]split[v][w];[w]null[v_pre];[v_pre]format=nv12,hwupload[v]"},
        {EncoderKind::Vaapi, "[0:v]null[x]", "[voutF]", "[0:v]null[x]"},
        {EncoderKind::Cpu, "[0:v]null[v];", "[v]", "[0:v]null[v];"},
        {EncoderKind::Nvidia, "[0:v]null[v]", "[v]", "[0:v]null[v]"},
    };
    for (const auto& c : cases) EXPECT_EQ(add_vaapi_upload(c.kind, c.graph, c.label), c.expected) << c.graph;
}

}  // namespace
}  // namespace qv::tools
