/*
 * Synthesises clips by running the system ffmpeg on its built-in test pattern and sine sources,
 * and loops one of them into HLS recordings. Each ClipMedia accessor keeps its path in a
 * function-local static, so the encode runs on the first call and threads that arrive meanwhile
 * wait for it. Argument lists are joined from small vectors with the output path last, because
 * ffmpeg applies options to the file that follows them.
 */
#include "live_clip/clip_media.h"

#include <cstdio>
#include <cstdlib>

#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::testing {

namespace fs = std::filesystem;

namespace {

// The test pattern is RGB, and x264 would keep full chroma without an explicit yuv420p.
const std::vector<std::string> kX264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
// x265 has a logger of its own that ffmpeg's -loglevel does not govern, hence the extra parameter.
const std::vector<std::string> kX265{"-c:v",     "libx265", "-preset",      "ultrafast",
                                     "-pix_fmt", "yuv420p", "-x265-params", "log-level=error"};

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::string> pattern(const std::string& size, int rate, const std::string& seconds) {
    return {"-f", "lavfi", "-i",
            "testsrc=size=" + size + ":rate=" + std::to_string(rate) + ":duration=" + seconds};
}

std::vector<std::string> tone(const std::string& seconds) {
    return {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + seconds};
}

// One folder for the whole process: file names must differ between clips, intermediates included,
// since -y overwrites without asking.
class Store {
  public:
    static Store& get() {
        static Store store;
        return store;
    }
    fs::path file(const char* name) const { return m_dir / name; }

  private:
    TempDir m_dir;
};

}  // namespace

void run_test_ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
    std::string log;
    process::SpawnOptions run{.program = kSystemFfmpeg, .args = args};
    run.stderr_sink = process::OutputSink::bytes([&](std::string_view chunk) { log.append(chunk); });
    auto ended = process::run_child(std::move(run));
    // Covers both a run without a result and an ffmpeg that reported failure; aborting keeps tests
    // from going on with half-written media.
    if (!ended || !ended->success()) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", log.c_str());
        std::abort();
    }
}

namespace {

template <class Make>
fs::path made(const char* name, Make make) {
    fs::path file = Store::get().file(name);
    make(file);
    return file;
}

}  // namespace

const fs::path& ClipMedia::hd_piece() {
    static const fs::path file = made("hd-piece.ts", [](const fs::path& out) {
        // A key frame every 30 frames is one a second, so the 4 s segments of hls_output can end
        // on one.
        run_test_ffmpeg(joined({pattern("1280x720", 30, "4"),
                                tone("4"),
                                kX264,
                                {"-g", "30", "-c:a", "aac", "-f", "mpegts", out.string()}}));
    });
    return file;
}

const fs::path& ClipMedia::small_mp4() {
    static const fs::path file = made("small.mp4", [](const fs::path& out) {
        run_test_ffmpeg(joined(
            {pattern("320x240", 25, "6"), tone("6"), kX264, {"-g", "25", "-c:a", "aac", out.string()}}));
    });
    return file;
}

const fs::path& ClipMedia::hevc_with_audio() {
    static const fs::path file = made("hevc.mp4", [](const fs::path& out) {
        run_test_ffmpeg(
            joined({pattern("320x240", 25, "4"), tone("4"), kX265, {"-c:a", "aac", out.string()}}));
    });
    return file;
}

const fs::path& ClipMedia::hevc_silent() {
    static const fs::path file = made("hevc-silent.mp4", [](const fs::path& out) {
        run_test_ffmpeg(joined({pattern("320x240", 25, "4"), kX265, {out.string()}}));
    });
    return file;
}

const fs::path& ClipMedia::size_change() {
    static const fs::path file = made("size-change.mp4", [](const fs::path& out) {
        const fs::path small = Store::get().file("size-720.ts");
        const fs::path large = Store::get().file("size-1080.ts");
        run_test_ffmpeg(joined({pattern("1280x720", 25, "2"),
                                tone("2"),
                                kX264,
                                {"-g", "25", "-c:a", "aac", "-f", "mpegts", small.string()}}));
        // The offset equals the 2 s of the first part, so the joined timestamps run on: 0 to 2 s,
        // then 2 to 6 s.
        run_test_ffmpeg(
            joined({pattern("1920x1080", 25, "4"),
                    tone("4"),
                    kX264,
                    {"-g", "25", "-c:a", "aac", "-output_ts_offset", "2", "-f", "mpegts", large.string()}}));
        // The concat protocol joins the bytes of both streams. MP4 stores the AAC setup in its
        // header rather than in each packet, which the filter takes care of.
        run_test_ffmpeg({"-i", "concat:" + small.string() + "|" + large.string(), "-c", "copy", "-bsf:a",
                         "aac_adtstoasc", out.string()});
    });
    return file;
}

const fs::path& ClipMedia::late_video() {
    static const fs::path file = made("late-video.mp4", [](const fs::path& out) {
        const fs::path audio = Store::get().file("late-audio.m4a");
        const fs::path video = Store::get().file("late-picture.mp4");
        run_test_ffmpeg(joined({tone("6"), {"-c:a", "aac", audio.string()}}));
        run_test_ffmpeg(joined({pattern("320x240", 25, "4.8"), kX264, {"-g", "25", video.string()}}));
        // -itsoffset acts on the next input only, so it stands between the two. The 4.8 s picture
        // then runs from 1.2 to 6.0 s and ends with the sound.
        run_test_ffmpeg({"-i", audio.string(), "-itsoffset", "1.2", "-i", video.string(), "-map", "0:a",
                         "-map", "1:v", "-c", "copy", out.string()});
    });
    return file;
}

const fs::path& ClipMedia::sparse_keys() {
    static const fs::path file = made("sparse-keys.mp4", [](const fs::path& out) {
        // 200 frames at 25 fps are 8 s; the minimum interval and the disabled scene detection keep
        // other key frames out, leaving 0, 8 and 16 s.
        run_test_ffmpeg(
            joined({pattern("320x240", 25, "24"),
                    tone("24"),
                    kX264,
                    {"-g", "200", "-keyint_min", "200", "-sc_threshold", "0", "-c:a", "aac", out.string()}}));
    });
    return file;
}

namespace {

std::vector<std::string> hls_output(const fs::path& live, const char* flags) {
    // List size 0 keeps every segment in the playlist instead of the newest few.
    return {"-c",
            "copy",
            "-f",
            "hls",
            "-hls_time",
            "4",
            "-hls_list_size",
            "0",
            "-hls_flags",
            flags,
            "-hls_segment_filename",
            (live / "seg%05d.ts").string(),
            (live / "playlist.m3u8").string()};
}

}  // namespace

void write_running_playlist(const fs::path& live, int loops) {
    fs::create_directories(live);
    // -stream_loop counts the repeats after the first play: 10 loops pass 9 and give 40 s. The
    // count must be at least 1, as 0 would pass -1 and repeat without end.
    run_test_ffmpeg(joined({{"-stream_loop", std::to_string(loops - 1), "-i", ClipMedia::hd_piece().string()},
                            hls_output(live, "omit_endlist")}));
}

process::RunningChild keep_recording(const fs::path& live) {
    // -re reads at real-time pace. append_list continues the playlist already there, and the
    // folder must exist, so write_running_playlist goes first.
    auto args = joined({{"-hide_banner", "-loglevel", "error", "-y", "-re", "-stream_loop", "-1", "-i",
                         ClipMedia::hd_piece().string()},
                        hls_output(live, "omit_endlist+append_list")});
    auto started = process::start_child(process::SpawnOptions{.program = kSystemFfmpeg, .args = args});
    if (!started) std::abort();
    return std::move(started).value();
}

}  // namespace qv::testing
