#pragma once
// The code host's release assets as the installers fetch them, served by a loopback stand-in.
#include <string>

#include "support/archive_builder.h"
#include "support/stub_server.h"

namespace qv::tools_install::test {

inline constexpr const char* kFfmpegPath =
    "/BtbN/FFmpeg-Builds/releases/download/autobuild-2025-11-30-12-53/"
    "ffmpeg-N-121938-g2456a39581-linux64-gpl.tar.xz";
inline constexpr const char* kYtdlpPath = "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux";
inline constexpr const char* kDenoPath =
    "/denoland/deno/releases/latest/download/deno-x86_64-unknown-linux-gnu.zip";
inline constexpr const char* kFfmpegTop = "ffmpeg-N-121938-g2456a39581-linux64-gpl";

inline testing::StubResponse binary(std::string body) {
    testing::StubResponse response;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", "application/octet-stream");
    return response;
}

// The ffmpeg build archive: <top>/bin/ffmpeg and ffprobe, and documentation beside them.
inline std::string ffmpeg_archive(const std::string& version) {
    const std::string top = kFfmpegTop;
    return testing::TarBuilder()
        .directory(top)
        .file(top + "/bin/ffmpeg", "ffmpeg " + version, 0755)
        .file(top + "/bin/ffprobe", "ffprobe " + version, 0755)
        .file(top + "/doc/README.txt", testing::sample_bytes(40000))
        .tar_xz();
}

// All three assets, each tool's content naming `version`.
inline void serve_release(testing::StubServer& server, const std::string& version) {
    server.on("GET", kFfmpegPath, binary(ffmpeg_archive(version)));
    server.on("GET", kYtdlpPath, binary("yt-dlp " + version));
    server.on("GET", kDenoPath,
              binary(testing::ZipBuilder()
                         .file("deno", "deno " + version, testing::ZipMethod::Deflate, 0100755)
                         .bytes()));
}

}  // namespace qv::tools_install::test
