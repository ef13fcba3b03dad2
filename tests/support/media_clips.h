#pragma once
// Real media for tests: Debian's ffmpeg and ffprobe linked into a test's tools folder, small clips
// generated with lavfi, and ffprobe's own JSON report of a file.
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"

namespace qv::testing {

inline constexpr const char* kSystemFfmpeg = "/usr/bin/ffmpeg";
inline constexpr const char* kSystemFfprobe = "/usr/bin/ffprobe";

// Links both programs into `tools` (created when missing).
void link_system_ffmpeg(const std::filesystem::path& tools);

struct ClipSpec {
    double seconds = 2;
    int width = 320;
    int height = 240;
    int rate = 25;
    bool audio = true;                // a tone beside the picture
    std::string pattern = "testsrc";  // the lavfi picture with its own options, e.g. "color=c=0x202020"
    std::vector<std::string> video_codec{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    std::vector<std::string> audio_codec{"-c:a", "aac"};
    std::vector<std::string> output_options{};  // e.g. {"-movflags", "+faststart"}
};

// `spec.pattern` with a tone, written to `file` (its extension picks the container); aborts on failure.
std::filesystem::path make_test_clip(const std::filesystem::path& file, const ClipSpec& spec = {});

// `ffprobe -v quiet -print_format json -show_format -show_streams file`, parsed; null when it fails.
Json ffprobe_report(const std::filesystem::path& file);

// Runs Debian's ffmpeg with `args`; its standard output (a failed run is a test failure).
std::string run_system_ffmpeg(std::vector<std::string> args);

// A 2 s 64×48 H.264 test pattern cut into 1 s HLS segments in `folder`: seg0.ts, seg1.ts, … and
// variant.m3u8 (a failed run is a test failure).
void make_test_hls(const std::filesystem::path& folder);

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The frame at `seconds` scaled to `width` × `height`, as rgb24 rows; empty when no frame came out.
std::string frame_rgb24_at(const std::filesystem::path& video, double seconds, int width, int height);

// The pixel at (x, y) of the frame at `seconds`, the frame scaled to `width` × `height` first;
// -1s when no frame came out.
Rgb frame_pixel_at(const std::filesystem::path& video, double seconds, int x, int y, int width = 16,
                   int height = 16);

}  // namespace qv::testing
