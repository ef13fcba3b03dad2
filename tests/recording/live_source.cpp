/*
 * Plays a live broadcaster for the recording tests: an ffmpeg child writes HLS playlists and
 * segments into a folder, and HTTP routes read that folder afresh for each request, so a client
 * sees the stream grow. The folder is the link between encoder and server. Routes are set before
 * the encoder starts, progress is judged by counting playlist entries, and destruction kills the
 * encoder. The shell wrapper for yt-dlp is written here too.
 */
#include "recording/live_source.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace qv::testing {

namespace fs = std::filesystem;

namespace {

// Routes are made ahead for this many segments: at the default 2 seconds each, 2400 seconds of
// stream. Later segments would have no route.
constexpr int kServedSegments = 1200;

// The classic locale keeps the decimal point a point, as ffmpeg expects; under a global locale
// with a comma, 0.5 would become 0,5.
std::string format_number(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// A 404 is normal until the encoder has written the file; the same address answers 200 afterwards.
StubResponse file_or_missing(const fs::path& file, const char* type) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return StubResponse::text(404, "missing");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return StubResponse::text(200, bytes.str(), type);
}

// Order matters, as ffmpeg applies options to the next input or output named; looping and
// real-time reading therefore come before -i. A copied source keeps its own size, rate and length,
// so those spec fields are not used for it.
std::vector<std::string> encoder_args(const fs::path& folder, const LiveSpec& spec) {
    const std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-nostdin", "-re"};
    if (spec.copy_source) {
        args.insert(args.end(), {"-stream_loop", "-1", "-i", spec.copy_source->string(), "-c", "copy"});
    } else {
        const std::string video = "testsrc2=size=" + size + ":rate=" + std::to_string(spec.rate);
        args.insert(args.end(), {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", "sine=frequency=440"});
        if (spec.seconds > 0) args.insert(args.end(), {"-t", format_number(spec.seconds)});
        // This puts a keyframe at each segment boundary, 30 * 2 = 60 frames apart by default, and
        // scene cuts add none. Segments start at keyframes, so another spacing would make their
        // lengths drift.
        const std::string gop = std::to_string(static_cast<int>(spec.rate * spec.segment_seconds));
        if (spec.with_360_variant)
            args.insert(args.end(),
                        {"-map", "0:v", "-map", "0:v", "-map", "1:a", "-map", "1:a", "-s:v:1", "640x360"});
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", gop,
                                 "-keyint_min", gop, "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a",
                                 "aac", "-b:a", "64k"});
    }
    args.insert(args.end(), {"-f", "hls", "-hls_time", format_number(spec.segment_seconds), "-hls_list_size",
                             "0", "-hls_flags", "independent_segments"});
    // ffmpeg replaces %v with the variant's number, giving v0 and v1, the folders the constructor
    // makes and serves.
    if (spec.with_360_variant) {
        args.insert(args.end(), {"-var_stream_map", "v:0,a:0 v:1,a:1", "-master_pl_name", "master.m3u8",
                                 "-hls_segment_filename", (folder / "v%v" / "seg%d.ts").string(),
                                 (folder / "v%v" / "index.m3u8").string()});
    } else {
        args.insert(args.end(), {"-hls_segment_filename", (folder / "seg%d.ts").string(),
                                 (folder / "index.m3u8").string()});
    }
    return args;
}

// The loop takes each argument off the front and puts it back at the end unless it is dropped, so
// order and embedded spaces survive: "--js-runtimes node URL" leaves "URL".
constexpr const char* kYtdlpWrapper = R"(#!/bin/sh
skip=0
for a; do
  shift
  if [ "$skip" = 1 ]; then skip=0; continue; fi
  if [ "$a" = "--js-runtimes" ]; then skip=1; continue; fi
  set -- "$@" "$a"
done
exec /usr/bin/yt-dlp --no-cache-dir --downloader m3u8:ffmpeg "$@"
)";

}  // namespace

void install_ytdlp_wrapper(const fs::path& tools) {
    fs::create_directories(tools);
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable.
    std::ofstream(tools / "yt-dlp", std::ios::trunc) << kYtdlpWrapper;
    fs::permissions(tools / "yt-dlp", fs::perms(0755));
}

LiveSource::LiveSource(fs::path folder, LiveSpec spec)
    : m_folder(std::move(folder)), m_spec(std::move(spec)) {
    fs::create_directories(m_folder);
    std::vector<std::string> prefixes{""};
    if (m_spec.with_360_variant) {
        prefixes = {"v0/", "v1/"};
        fs::create_directories(m_folder / "v0");
        fs::create_directories(m_folder / "v1");
        m_server.on("GET", "/live/master.m3u8", [this](const RecordedRequest&) {
            return file_or_missing(m_folder / "master.m3u8", "application/vnd.apple.mpegurl");
        });
    }
    for (const auto& prefix : prefixes) {
        const fs::path base = m_folder / prefix;
        m_server.on("GET", "/live/" + prefix + "index.m3u8", [base](const RecordedRequest&) {
            return file_or_missing(base / "index.m3u8", "application/vnd.apple.mpegurl");
        });
        for (int n = 0; n < kServedSegments; ++n) {
            const std::string name = "seg" + std::to_string(n) + ".ts";
            m_server.on("GET", "/live/" + prefix + name, [file = base / name](const RecordedRequest&) {
                return file_or_missing(file, "video/mp2t");
            });
        }
    }
    process::SpawnOptions run{.program = "/usr/bin/ffmpeg", .args = encoder_args(m_folder, m_spec)};
    run.stderr_sink = process::OutputSink::inherit();
    auto started = process::start_child(std::move(run));
    // A failed start throws nothing here: the source stays without an encoder and ended() answers
    // true.
    if (started) m_encoder.emplace(std::move(*started));
}

LiveSource::~LiveSource() {
    if (m_encoder) m_encoder->kill();
}

std::string LiveSource::url() const {
    return m_server.url(m_spec.with_360_variant ? "/live/master.m3u8" : "/live/index.m3u8");
}

// Playlist lines starting with # are tags; the others name segments. The encoder's list size of 0
// keeps old entries listed, so this counts the whole stream so far. A playlist not yet written
// counts as 0.
int LiveSource::segment_count() const {
    const fs::path playlist = m_folder / (m_spec.with_360_variant ? "v0/index.m3u8" : "index.m3u8");
    std::ifstream in(playlist);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') ++count;
    return count;
}

bool LiveSource::wait_for_segments(int count, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (segment_count() < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

bool LiveSource::ended() {
    if (!m_encoder) return true;
    bool alive = m_encoder->with_live_pid([](pid_t) {});
    return !alive;
}

}  // namespace qv::testing
