/*
 * Builds ffmpeg and ffprobe command lines, runs them as child processes and gathers what they
 * print in local strings through output sinks. A clip starts as a lavfi description in the
 * arguments and ends as an encoded file; a frame comes back as raw bytes on standard output, from
 * which one pixel can be picked. The functions share no state, but they differ on failure: making
 * a clip aborts the test binary, a probe answers null, and the general ffmpeg run records a test
 * failure and still returns whatever arrived.
 */
#include "support/media_clips.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/decimal.h"
#include "process/spawn.h"

namespace qv::testing {

namespace fs = std::filesystem;

// An existing `tools` folder is fine, but create_symlink throws when a link is already there, so a
// folder can be linked only once.
void link_system_ffmpeg(const fs::path& tools) {
    fs::create_directories(tools);
    fs::create_symlink(kSystemFfmpeg, tools / "ffmpeg");
    fs::create_symlink(kSystemFfprobe, tools / "ffprobe");
}

fs::path make_test_clip(const fs::path& file, const ClipSpec& spec) {
    const std::string length = fixed_decimals(spec.seconds, 6);
    const std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
    // A lavfi filter takes its first option after '=' and further ones after ':'. So "testsrc"
    // goes on as "testsrc=duration=…", while "color=c=0x202020", which already has an '=', goes on
    // as "color=c=0x202020:duration=…".
    const std::string picture = spec.pattern + (spec.pattern.find('=') == std::string::npos ? "=" : ":") +
                                "duration=" + length + ":size=" + size + ":rate=" + std::to_string(spec.rate);
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", picture};
    // Both inputs have to come before the codec options, because ffmpeg applies options to the
    // next file named after them.
    if (spec.audio) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=duration=" + length});
    args.insert(args.end(), spec.video_codec.begin(), spec.video_codec.end());
    if (spec.audio)
        args.insert(args.end(), spec.audio_codec.begin(), spec.audio_codec.end());
    else
        args.push_back("-an");
    args.push_back("-shortest");
    // These follow the codec options and precede the file name, so they belong to the output and
    // can override an earlier option of the same name.
    args.insert(args.end(), spec.output_options.begin(), spec.output_options.end());
    // Overwrites an existing file instead of asking.
    args.push_back("-y");
    args.push_back(file.string());
    std::string log;
    process::SpawnOptions run{.program = kSystemFfmpeg, .args = std::move(args)};
    // The sink writes into `log` by reference, so `log` is declared before the run and outlives
    // it.
    run.stderr_sink = process::OutputSink::bytes([&log](std::string_view bytes) { log.append(bytes); });
    auto ended = process::run_child(std::move(run));
    if (!ended || !ended->success()) {
        std::fprintf(stderr, "could not make %s: %s\n", file.c_str(), log.c_str());
        std::abort();
    }
    return file;
}

Json ffprobe_report(const fs::path& file) {
    std::string out;
    process::SpawnOptions run{
        .program = kSystemFfprobe,
        .args = {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", file.string()}};
    run.stdout_sink = process::OutputSink::bytes([&out](std::string_view bytes) { out.append(bytes); });
    auto ended = process::run_child(std::move(run));
    if (!ended || !ended->success()) return nullptr;
    // Parsing without exceptions turns malformed text into a discarded value, mapped to null below
    // so that callers check for one failure value only.
    Json report = Json::parse(out, nullptr, false);
    return report.is_discarded() ? Json(nullptr) : report;
}

std::string run_system_ffmpeg(std::vector<std::string> args) {
    std::string out;
    process::SpawnOptions run{.program = kSystemFfmpeg, .args = std::move(args)};
    run.stdout_sink = process::OutputSink::bytes([&](std::string_view bytes) { out.append(bytes); });
    auto ended = process::run_child(std::move(run));
    // EXPECT does not leave the function, so callers still get the output, perhaps empty or cut
    // short, and must cope with it.
    EXPECT_TRUE(ended && ended->success());
    return out;
}

void make_test_hls(const fs::path& folder) {
    // At 10 frames a second, "-g 10" puts a key frame at each second, where the segmenter can cut;
    // 20 frames thus give two segments. A list size of 0 keeps all segments in the playlist.
    run_system_ffmpeg({"-v",
                       "error",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc=size=64x48:rate=10:duration=2",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-g",
                       "10",
                       "-f",
                       "hls",
                       "-hls_time",
                       "1",
                       "-hls_list_size",
                       "0",
                       "-hls_segment_filename",
                       (folder / "seg%d.ts").string(),
                       (folder / "variant.m3u8").string()});
}

std::string frame_rgb24_at(const fs::path& video, double seconds, int width, int height) {
    // "-ss" before "-i" seeks in the input, so decoding need not start at the beginning of the
    // video.
    return run_system_ffmpeg({"-hide_banner", "-loglevel", "error", "-ss", fixed_decimals(seconds, 3), "-i",
                              video.string(), "-frames:v", "1", "-vf",
                              "scale=" + std::to_string(width) + ":" + std::to_string(height), "-f",
                              "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
}

Rgb frame_pixel_at(const fs::path& video, double seconds, int x, int y, int width, int height) {
    const std::string raw = frame_rgb24_at(video, seconds, width, height);
    // Three bytes a pixel, row after row: x = 2, y = 1 at width 16 starts at (16 + 2) * 3 = 54. An
    // x of `width` or more would land in a later row.
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    if (raw.size() < at + 3) return {-1, -1, -1};
    // Without the casts, bytes above 127 could turn negative where char is signed and be mistaken
    // for the -1 of a missing frame.
    return {static_cast<unsigned char>(raw[at]), static_cast<unsigned char>(raw[at + 1]),
            static_cast<unsigned char>(raw[at + 2])};
}

}  // namespace qv::testing
