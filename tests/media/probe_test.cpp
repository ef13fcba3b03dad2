/*
 * Checks how a video's duration and size are read from ffmpeg's report, and how a thumbnail is
 * chosen, timed and made. The first tests feed fixed text to the parsing and argument functions.
 * RealFfmpeg then runs the installed ffmpeg on generated clips, while StandInFfmpeg uses a shell
 * script that logs its runs, so the number and times of the grabs can be checked. Both fixtures
 * keep the tool and the videos in separate folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "media/probe.h"
#include "media/thumbnail.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::media {
namespace {

namespace fs = std::filesystem;

TEST(ProbeReport, DurationComesFromTheFirstDurationLineOnly) {
    struct Case {
        const char* report;
        std::optional<double> seconds;
    };
    // 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5 s, and 00:12:34.56 is 720 + 34.56 = 754.56 s. An
    // N/A on the first line ends the search, even with a valid duration after it. A time without
    // hours and a lower-case "duration" give none.
    const Case cases[] = {
        {"Input #0, mov\n  Duration: 01:02:03.50, start: 0.000000, bitrate: 1 kb/s\n", 3723.5},
        {"  Duration: N/A, start: 0.0\n  Duration: 00:00:10.00, start: 0\n", std::nullopt},
        {"Duration: 00:00:01.00\nDuration: 00:00:09.00\n", 1.0},
        {"\tDuration: 00:12:34.56\r\n", 754.56},
        {"  Duration: 12:34, start: 0\n", std::nullopt},
        {"  duration: 00:00:01.00\n", std::nullopt},
        {"  Stream #0:0: Video: h264\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto seconds = duration_from_report(c.report);
        // Asserted before the values are compared, since reading an empty optional would be
        // undefined.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.report;
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds) << c.report;
        }
    }
}

TEST(ProbeReport, SizeComesFromTheFirstVideoStreamThatShowsOne) {
    struct Case {
        const char* report;
        std::optional<VideoSize> size;
    };
    // Hex values such as 0x31637661 and the audio line's 44100x48000 look like sizes and must be
    // passed over. 8x8 does not count as a size, but the search goes on to the next video stream.
    // A width too large for the number type gives none, as does a line that lacks the "Stream"
    // part.
    const Case cases[] = {
        {"  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 1080x1920 "
         "[SAR "
         "1:1 DAR 9:16], 46 kb/s, 25 fps\n",
         VideoSize{1080, 1920}},
        {"  Stream #0:1: Audio: aac 44100x48000\n  Stream #0:0: Video: mjpeg, 640x360\n",
         VideoSize{640, 360}},
        {"  Stream #0:0: Video: rawvideo, 8x8\n", std::nullopt},
        {"  Stream #0:0: Video: rawvideo, 8x8\n  Stream #0:1: Video: h264, 1920x1080\n",
         VideoSize{1920, 1080}},
        {"  Stream #0:0: Video: h264, 99999999999x1080\n", std::nullopt},
        {"Video: h264, 1920x1080\n", std::nullopt},
        {"  Stream #0:0: Audio: aac, 1920x1080\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(video_size_from_report(c.report), c.size) << c.report;
}

TEST(ProbeReport, OnlyPlaylistsAllowEveryExtension) {
    using Args = std::vector<std::string>;
    // The order matters: ffmpeg applies an input option to the "-i" that follows it.
    EXPECT_EQ(probe_args("live/playlist.m3u8"),
              (Args{"-allowed_extensions", "ALL", "-i", "live/playlist.m3u8", "-hide_banner"}));
    EXPECT_EQ(probe_args("live/PLAYLIST.M3U8")[0], "-allowed_extensions");
    EXPECT_EQ(probe_args("clip.mp4"), (Args{"-i", "clip.mp4", "-hide_banner"}));
}

TEST(Thumbnail, TimesAndArguments) {
    // The time is half the duration but at most 5 s: 4 gives 2, while 60 would give 30 and is cut
    // to 5. An unknown or zero duration also gives 5.
    EXPECT_DOUBLE_EQ(thumbnail_time(4.0), 2.0);
    EXPECT_DOUBLE_EQ(thumbnail_time(60.0), 5.0);
    EXPECT_DOUBLE_EQ(thumbnail_time(std::nullopt), 5.0);
    EXPECT_DOUBLE_EQ(thumbnail_time(0.0), 5.0);
    using Args = std::vector<std::string>;
    // "-ss" stands before "-i", so ffmpeg seeks in the input instead of decoding up to that time.
    // A negative time is raised to 0.000, as the second call shows.
    EXPECT_EQ(thumbnail_args("in.mp4", "out.jpg", 5, false),
              (Args{"-ss", "5.000", "-i", "in.mp4", "-vframes", "1", "-q:v", "2", "-y", "out.jpg"}));
    EXPECT_EQ(thumbnail_args("in.mp4", "out.jpg", -3, true),
              (Args{"-ss", "0.000", "-i", "in.mp4", "-vframes", "1", "-q:v", "2", "-filter_complex",
                    std::string(kBlurredBackgroundGraph), "-y", "out.jpg"}));
    // The fixed length makes an accidental edit of the filter text show up here.
    EXPECT_EQ(kBlurredBackgroundGraph.size(), 164u);
}

// Debian's ffmpeg stands in for the downloaded one, linked into a throwaway tools folder.
class RealFfmpeg : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg"); }

    // A clip made by ffmpeg itself: a test pattern of the given size and length with a tone.
    fs::path make_clip(const std::string& name, int width, int height, double seconds) {
        return testing::make_test_clip(work / name, {.seconds = seconds, .width = width, .height = height});
    }

    // The tool is looked up in the tools folder. Tests that need a missing ffmpeg pass the work
    // folder instead, which has none.
    FfmpegTool ffmpeg() const { return FfmpegTool::in_tools_folder(tools.path()); }

    testing::TempDir tools;
    testing::TempDir work;
};

TEST_F(RealFfmpeg, GeneratedClipsGiveTheirExactDurationAndSize) {
    const fs::path landscape = make_clip("landscape.mp4", 320, 240, 3);
    // An exact comparison works here because the clips last whole seconds, which the report's two
    // decimals hold without rounding.
    EXPECT_EQ(probe_duration_seconds(ffmpeg(), landscape), 3.0);
    EXPECT_EQ(probe_video_size(ffmpeg(), landscape), (VideoSize{320, 240}));

    const fs::path portrait = make_clip("portrait.mp4", 360, 640, 2);
    EXPECT_EQ(probe_duration_seconds(ffmpeg(), portrait), 2.0);
    EXPECT_EQ(probe_video_size(ffmpeg(), portrait), (VideoSize{360, 640}));

    // A file ffmpeg cannot read, and a missing ffmpeg, give none.
    testing::write_test_file(work / "broken.mp4", "not a video");
    EXPECT_EQ(probe_duration_seconds(ffmpeg(), work / "broken.mp4"), std::nullopt);
    EXPECT_EQ(probe_video_size(ffmpeg(), work / "broken.mp4"), std::nullopt);
    // The clip itself is readable, so the empty result comes from the missing tool alone.
    EXPECT_EQ(probe_duration_seconds(FfmpegTool::in_tools_folder(work.path()), landscape), std::nullopt);
}

TEST_F(RealFfmpeg, APortraitVideoGetsABlurredLandscapeThumbnail) {
    make_clip("Retrato.mp4", 360, 640, 2);
    // The video is found by its name without extension, and the result is a file name, not a path.
    auto name = ensure_thumbnail(work.path(), "Retrato", ffmpeg(), true);
    ASSERT_EQ(name, "Retrato.jpg");
    // ffmpeg reports a JPEG as a video stream, so the same size probe works on the picture. The
    // 360x640 portrait has become a full 1920x1080 frame.
    EXPECT_EQ(probe_video_size(ffmpeg(), work / "Retrato.jpg"), (VideoSize{1920, 1080}));

    // Without the flag the thumbnail keeps the video's own size.
    make_clip("Plano.mp4", 360, 640, 2);
    ASSERT_EQ(ensure_thumbnail(work.path(), "Plano", ffmpeg(), false), "Plano.jpg");
    EXPECT_EQ(probe_video_size(ffmpeg(), work / "Plano.jpg"), (VideoSize{360, 640}));
}

TEST_F(RealFfmpeg, AGrabPastTheEndFallsBackToTheFirstFrame) {
    const fs::path clip = make_clip("curto.mp4", 320, 240, 1);
    // The first grab asks for 5 s of a 1 s clip, which writes nothing; the second, at 0, works.
    EXPECT_TRUE(render_thumbnail(ffmpeg(), clip, work / "late.jpg", 5, false));
    // The call above succeeded and yet there is no file. Success means that ffmpeg ran without an
    // error, so a caller has to check for the picture itself before falling back to time 0.
    EXPECT_FALSE(fs::exists(work / "late.jpg"));
    EXPECT_EQ(render_thumbnail(ffmpeg(), clip, work / "x.jpg", 0, false).has_value(), true);
    EXPECT_TRUE(fs::exists(work / "x.jpg"));
    // The two failures have different texts: here ffmpeg ran and returned an error, below it could
    // not be started.
    EXPECT_TRUE(render_thumbnail(ffmpeg(), work / "missing.mp4", work / "y.jpg", 0, false)
                    .error_text()
                    .starts_with("ffmpeg falhou: exit status: "));
    EXPECT_TRUE(render_thumbnail(FfmpegTool::in_tools_folder(work.path()), clip, work / "z.jpg", 0, false)
                    .error_text()
                    .starts_with("Erro ao executar ffmpeg: "));
}

// A stand-in ffmpeg that notes the "-ss" of each run and fails grabs at the times listed in fail.txt.
class StandInFfmpeg : public ::testing::Test {
  protected:
    // A first argument of "-ss" marks a grab: it fails if its time is a whole line of fail.txt,
    // and otherwise writes a file at the last argument. Without fail.txt no grab fails. Anything
    // else is taken as a probe, which prints the report to the error output and exits with 1, as
    // ffmpeg does when given no output file.
    void SetUp() override {
        testing::write_test_file(tools / "ffmpeg", R"(#!/bin/sh
dir=$(dirname "$0")
echo "$@" >> "$dir/runs.txt"
case "$1" in
  -ss) grep -qx -- "$2" "$dir/fail.txt" 2>/dev/null && exit 1
       for last; do :; done; echo jpeg > "$last"; exit 0;;
  *) cat "$dir/report.txt" >&2 2>/dev/null; exit 1;;
esac
)");
        ::chmod((tools / "ffmpeg").c_str(), 0755);
        testing::write_test_file(work / "clip.mp4", "stand-in video");
    }

    // No log means that the script never ran, which reads as an empty text.
    std::string runs() const {
        return fs::exists(tools / "runs.txt") ? testing::read_test_file(tools / "runs.txt") : std::string();
    }

    FfmpegTool ffmpeg() const { return FfmpegTool::in_tools_folder(tools.path()); }

    testing::TempDir tools;
    testing::TempDir work;
};

TEST_F(StandInFfmpeg, GrabTimesFollowTheDuration) {
    // Half of 4 s is 2 s, so the grab is expected at 2.000.
    testing::write_test_file(tools / "report.txt", "  Duration: 00:00:04.00, start: 0\n");
    EXPECT_EQ(ensure_thumbnail(work.path(), "clip", ffmpeg(), false), "clip.jpg");
    EXPECT_NE(runs().find("-ss 2.000 -i"), std::string::npos) << runs();
    // The picture has to go, or the next call would return it without running anything.
    fs::remove(work / "clip.jpg");

    testing::write_test_file(tools / "report.txt", "  Duration: 00:01:00.00, start: 0\n");
    // 60 s gives a grab at 5 s. That one is made to fail, so a second at 0 has to follow and
    // produce the picture.
    testing::write_test_file(tools / "fail.txt", "5.000\n");
    EXPECT_EQ(ensure_thumbnail(work.path(), "clip", ffmpeg(), false), "clip.jpg");
    EXPECT_NE(runs().find("-ss 5.000 -i"), std::string::npos);
    EXPECT_NE(runs().find("-ss 0.000 -i"), std::string::npos);
    fs::remove(work / "clip.jpg");

    testing::write_test_file(tools / "report.txt", "  Duration: N/A\n");
    // With no duration the grab falls to 5 s, then to 0. Both fail here, so there is no thumbnail
    // to name.
    testing::write_test_file(tools / "fail.txt", "5.000\n0.000\n");
    EXPECT_EQ(ensure_thumbnail(work.path(), "clip", ffmpeg(), false), std::nullopt);
}

// The grab at the expected length's time runs beside the probe; only a time off by more than the slack
// is grabbed again, at the probed length's time.
TEST_F(StandInFfmpeg, AGrabBesideTheProbeIsMadeAgainOnlyWhenItsTimeWasOff) {
    // The probed 4.10 s puts the right grab time at 2.05.
    testing::write_test_file(tools / "report.txt",
                             "  Duration: 00:00:04.10, start: 0\n  Stream #0:0: Video: h264, 320x240\n");
    struct Case {
        std::optional<double> expected;
        std::size_t runs;
        const char* grabbed_at;  // the last grab's "-ss"
    };
    // The run count includes the probe: one probe and one grab make 2, and a repeated grab makes
    // 3. An expected 20 s would give 10, cut to 5, which is far from 2.05.
    const Case cases[] = {
        {4.0, 2, "-ss 2.000 -i"},           // 2.00 against 2.05: within the slack
        {20.0, 3, "-ss 2.050 -i"},          // 5 against 2.05: grabbed again
        {std::nullopt, 2, "-ss 2.050 -i"},  // nothing expected: probe, then grab
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.value_or(-1));
        // The log is cleared because runs are counted per case, and the picture because an
        // existing one would be kept. Removing a file that is not there is no error.
        fs::remove(tools / "runs.txt");
        fs::remove(work / "clip.jpg");
        const auto made = thumbnail_beside_probe(work.path(), "clip", ffmpeg(), false, c.expected);
        EXPECT_EQ(made.thumbnail, "clip.jpg");
        EXPECT_TRUE(fs::exists(work / "clip.jpg"));
        EXPECT_EQ(made.facts.duration_seconds, 4.1);
        EXPECT_EQ(made.facts.size, (VideoSize{320, 240}));
        const std::string log = runs();
        // Probe and first grab run side by side and may log in either order, so the lines are
        // counted and not compared in sequence.
        EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), c.runs) << log;
        // The last "-ss" belongs to the grab whose picture is kept.
        const auto last_grab = log.rfind("-ss ");
        ASSERT_NE(last_grab, std::string::npos) << log;
        EXPECT_EQ(log.compare(last_grab, std::string_view(c.grabbed_at).size(), c.grabbed_at), 0) << log;
    }
    // An image that was there is kept, whatever the probe says.
    fs::remove(work / "clip.jpg");
    testing::write_test_file(work / "clip.png", "png");
    EXPECT_EQ(thumbnail_beside_probe(work.path(), "clip", ffmpeg(), false, 20.0).thumbnail, "clip.png");
}

TEST_F(StandInFfmpeg, AnExistingImageOrAMissingVideoStartsNothing) {
    testing::write_test_file(work / "clip.png", "png");
    EXPECT_EQ(ensure_thumbnail(work.path(), "clip", ffmpeg(), true), "clip.png");
    // With both pictures present the .jpeg is chosen over the .png.
    testing::write_test_file(work / "clip.jpeg", "jpeg");
    EXPECT_EQ(ensure_thumbnail(work.path(), "clip", ffmpeg(), true), "clip.jpeg");
    EXPECT_EQ(ensure_thumbnail(work.path(), "other", ffmpeg(), true), std::nullopt);
    // An empty log shows that not even a probe was started in the three calls.
    EXPECT_EQ(runs(), "");
}

}  // namespace
}  // namespace qv::media
