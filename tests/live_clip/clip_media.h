#pragma once
// Media for the live clip tests, made once per test binary with Debian's ffmpeg: a 720p30 piece that
// loops into a recording's HLS layout, and finished files whose codec, sizes or stream starts call
// for the cutter's corrective passes.
#include <filesystem>
#include <string>
#include <vector>

#include "process/spawn.h"

namespace qv::testing {

// Runs Debian's ffmpeg with the arguments (after "-hide_banner -loglevel error -y"); aborts on failure.
void run_test_ffmpeg(std::vector<std::string> args);

class ClipMedia {
  public:
    // 4 s of 1280x720 at 30 fps, H.264 with a key frame every second, AAC; MPEG-TS.
    static const std::filesystem::path& hd_piece();
    // 6 s of 320x240 H.264/AAC.
    static const std::filesystem::path& small_mp4();
    // 4 s of 320x240 HEVC, with and without audio.
    static const std::filesystem::path& hevc_with_audio();
    static const std::filesystem::path& hevc_silent();
    // 2 s at 1280x720, then 4 s at 1920x1080: the header says 1280x720.
    static const std::filesystem::path& size_change();
    // Audio from 0 to 6 s, video from 1.2 s on.
    static const std::filesystem::path& late_video();
    // 24 s of 320x240 with key frames 8 s apart.
    static const std::filesystem::path& sparse_keys();
};

// The recording layout in `live`: playlist.m3u8 and seg%05d.ts with 4 s segments, `loops` times the
// HD piece stream-copied, without an end-of-list line (a recording that still runs).
void write_running_playlist(const std::filesystem::path& live, int loops);

// An ffmpeg that keeps appending the HD piece in real time to that playlist until it is dropped.
process::RunningChild keep_recording(const std::filesystem::path& live);

}  // namespace qv::testing
