#pragma once
// A live HLS stream on loopback: an ffmpeg child writes segments in real time (-re) into a folder,
// and a plain HTTP stand-in serves that folder's playlists and segments as they appear.
//
//     LiveSource live(folder, {.seconds = 0});   // runs until the object goes
//     live.wait_for_segments(2);
//     start_recording(live.url());               // "http://127.0.0.1:PORT/live/index.m3u8"
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process/spawn.h"
#include "support/stub_server.h"

namespace qv::testing {

struct LiveSpec {
    int width = 1280;
    int height = 720;
    int rate = 30;
    double segment_seconds = 2;
    double seconds = 0;             // 0: until stopped; else the stream ends and its playlist closes
    bool with_360_variant = false;  // a master playlist of 720p and 360p
    // Instead of an encoded test pattern: this file looped and copied as it is.
    std::optional<std::filesystem::path> copy_source{};
};

// Debian's yt-dlp as the tools folder's "yt-dlp": it drops the script-runtime option it does not know
// and fetches live HLS with ffmpeg (its own downloader copies the segments listed at the start and
// stops).
void install_ytdlp_wrapper(const std::filesystem::path& tools);

class LiveSource {
  public:
    LiveSource(std::filesystem::path folder, LiveSpec spec = {});
    ~LiveSource();
    LiveSource(const LiveSource&) = delete;
    LiveSource& operator=(const LiveSource&) = delete;

    // The playlist to record: the master one when there are variants.
    std::string url() const;
    // Segments written so far (of the first variant).
    int segment_count() const;
    bool wait_for_segments(int count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // The source ffmpeg has ended (a stream of given length ends by itself).
    bool ended();

  private:
    std::filesystem::path m_folder;
    LiveSpec m_spec;
    StubServer m_server;
    std::optional<process::RunningChild> m_encoder;
};

}  // namespace qv::testing
