/*
 * Checks the clip-cutting helpers against worked results: closing and timing a growing playlist,
 * fitting the asked window to what is recorded, building the stream copy arguments, reporting
 * where the cut really fell, and reading clip facts out of tool output. The playlist snapshot and
 * recorded-seconds tests write files into a temporary directory; the others pass text and numbers
 * straight in. The tests share no state, though values recur: the 89.8 to 119.8 window fitted from
 * 120 s recorded is also the one the copy arguments are built from.
 */
#include "live_clip/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "live_clip/mod.h"
#include "support/temp_dir.h"

namespace qv::live_clip {
namespace {

namespace fs = std::filesystem;

// Blanks and a carriage return around an existing end line are ignored when looking for it.
// Without one, a missing final newline is supplied first, so the tag cannot be glued to the last
// segment name; empty text has no final newline either, hence its leading one.
TEST(ClosedPlaylist, GetsOneEndLineUnlessALineAlreadyIsIt) {
    struct Case {
        std::string text;
        std::string closed;
    };
    const Case cases[] = {
        {"#EXTM3U\n#EXTINF:4,\nseg00000.ts\n", "#EXTM3U\n#EXTINF:4,\nseg00000.ts\n#EXT-X-ENDLIST\n"},
        {"#EXTM3U\nseg00000.ts", "#EXTM3U\nseg00000.ts\n#EXT-X-ENDLIST\n"},
        {"", "\n#EXT-X-ENDLIST\n"},
        // A finished recording is copied byte for byte, tags after the end line included.
        {"#EXTM3U\r\nseg00000.ts\r\n  #EXT-X-ENDLIST \r\n#EXT-X-X:1",
         "#EXTM3U\r\nseg00000.ts\r\n  #EXT-X-ENDLIST \r\n#EXT-X-X:1"},
    };
    for (const auto& c : cases) EXPECT_EQ(closed_playlist_text(c.text), c.closed) << c.text;
    // The 2 bytes of "a\n" plus the 15 of the end line make 17, so no second newline may slip in
    // after text that already ends with one.
    EXPECT_EQ(closed_playlist_text("a\n").size() - 2, std::string("#EXT-X-ENDLIST\n").size());
}

TEST(PlaylistSnapshot, IsWrittenBesideThePlaylistAndOnlyForPlaylists) {
    qv::testing::TempDir dir;
    const fs::path live = dir / "live";
    qv::testing::write_test_file(live / "playlist.m3u8", "#EXTM3U\n#EXTINF:4.0,\nseg00000.ts\n");
    qv::testing::write_test_file(dir / "clip.mp4", "x");

    // A file that is not a playlist is no failure: the result succeeds and holds an empty
    // optional, so callers have two levels to test before using the path.
    auto none = snapshot_live_playlist(dir / "clip.mp4");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    auto snapshot = snapshot_live_playlist(live / "playlist.m3u8");
    ASSERT_TRUE(snapshot) << snapshot.error_text();
    ASSERT_TRUE(*snapshot);
    const fs::path made = **snapshot;
    EXPECT_EQ(made.parent_path(), live);
    const std::string name = made.filename().string();
    // The 36 characters between prefix and extension are the varying part of the name; the test
    // fixes their count, not their value.
    EXPECT_TRUE(name.starts_with("clip-") && name.ends_with(".m3u8") && name.size() == 5 + 36 + 5) << name;
    EXPECT_EQ(qv::testing::read_test_file(made), "#EXTM3U\n#EXTINF:4.0,\nseg00000.ts\n#EXT-X-ENDLIST\n");
    // The recording's own playlist stays open.
    EXPECT_EQ(qv::testing::read_test_file(live / "playlist.m3u8"), "#EXTM3U\n#EXTINF:4.0,\nseg00000.ts\n");

    // The upper-case extension still counts as a playlist, otherwise this would succeed with an
    // empty optional like clip.mp4 instead of failing on the read.
    auto missing = snapshot_live_playlist(dir / "gone" / "playlist.M3U8");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error_text().starts_with("Erro ao ler playlist da gravação: "))
        << missing.error_text();
}

TEST(PlaylistSeconds, SumsTheSegmentDurations) {
    // 4 + 2.5 = 6.5: blanks around the tag and the number and a missing comma are tolerated, while
    // the unreadable "x" adds nothing and does not spoil the sum.
    EXPECT_EQ(
        playlist_text_seconds("#EXTM3U\n#EXTINF:4.000000,\na.ts\n #EXTINF: 2.5 \nb.ts\n#EXTINF:x,\nc.ts\n"),
        6.5);
    // A total of zero is reported as unknown, the same as a playlist with no durations, so callers
    // need not handle a recorded length of 0.
    EXPECT_EQ(playlist_text_seconds("#EXTM3U\n#EXTINF:0,\na.ts\n"), std::nullopt);
    EXPECT_EQ(playlist_text_seconds(""), std::nullopt);

    qv::testing::TempDir dir;
    qv::testing::write_test_file(dir / "p.m3u8", "#EXTINF:4,\na.ts\n#EXTINF:4,\nb.ts\n");
    qv::testing::write_test_file(dir / "p.txt", "#EXTINF:4,\na.ts\n");
    // 4 + 4 = 8. The .txt file holds a valid duration line, so its empty result comes from the
    // extension, and a missing file also gives no value rather than an error.
    EXPECT_EQ(playlist_recorded_seconds(dir / "p.m3u8"), 8.0);
    EXPECT_EQ(playlist_recorded_seconds(dir / "p.txt"), std::nullopt);
    EXPECT_EQ(playlist_recorded_seconds(dir / "missing.m3u8"), std::nullopt);
}

TEST(ClipWindowFit, FollowsWhatIsRecorded) {
    struct Case {
        double recorded, start, end;
        std::optional<double> target;
        ClipWindow fitted;
    };
    // Fitting stays 0.2 s short of the live edge: 120 - 0.2 = 119.8, and a 30 s clip asked at 100
    // to 130 slides back to 89.8. An ask longer than the recording starts at 0 and is shortened. A
    // positive target replaces the asked start and end with the last seconds and sets tail_mode.
    // In the last row the start is raised to 0 while the length keeps the asked 5 - (-3) = 8.
    const Case cases[] = {
        {120, 100, 130, std::nullopt, {89.8, 119.8, 30, false}},  // moved back from the live edge
        {120, 0, 200, std::nullopt, {0, 119.8, 119.8, false}},
        {120, 10, 40, 30.0, {89.8, 119.8, 30, true}},  // the last 30 s
        {20, 0, 5, 30.0, {0, 19.8, 19.8, true}},
        {120, 10, 40, -5.0, {10, 40, 30, false}},        // a target that is not positive is ignored
        {0.4, 0, 10, std::nullopt, {0, 10, 10, false}},  // too little recorded to fit anything to
        {0, -3, 5, std::nullopt, {0, 5, 8, false}},
    };
    for (const auto& c : cases) {
        auto fitted = fit_clip_window(c.recorded, c.start, c.end, c.target);
        ASSERT_TRUE(fitted) << c.recorded << " " << c.start;
        // The bounds come from subtractions such as 120 - 0.2 that binary doubles cannot hold
        // exactly, so they are compared with a tolerance.
        EXPECT_NEAR(fitted->start, c.fitted.start, 1e-9) << c.recorded << " " << c.start;
        EXPECT_NEAR(fitted->end, c.fitted.end, 1e-9) << c.recorded << " " << c.start;
        EXPECT_NEAR(fitted->length, c.fitted.length, 1e-9) << c.recorded << " " << c.start;
        EXPECT_EQ(fitted->tail_mode, c.fitted.tail_mode) << c.recorded << " " << c.start;
    }
    // A start past everything recorded is refused, not slid back: 50 lies beyond 0.6, whereas the
    // 100 in the first row above lies within 120.
    auto beyond = fit_clip_window(0.6, 50, 60, std::nullopt);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error_text(), kBeyondRecordedText);
}

// Both forms seek with -ss ahead of -i. There -to is an input option naming a position in the
// source, while -t after -i limits the length of the output; 119.8 - 89.8 = 30, so the two ask for
// the same span. ffmpeg applies options to the file that follows them, so their order is part of
// the result.
TEST(StreamCopy, TailModeCutsWithALengthInsteadOfAnEnd) {
    const std::vector<std::string> head{"-y",       "-hide_banner", "-loglevel", "info",
                                        "-nostats", "-progress",    "pipe:1",    "-fflags",
                                        "+genpts",  "-ss",          "89.800"};
    const std::vector<std::string> tail{
        "-c", "copy", "-avoid_negative_ts", "make_zero", "-movflags", "+faststart", "/c/C.mp4"};
    auto expected = [&](std::vector<std::string> middle) {
        std::vector<std::string> all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    EXPECT_EQ(stream_copy_args({89.8, 119.8, 30, false}, "/l/clip-1.m3u8", "/c/C.mp4"),
              expected({"-to", "119.800", "-i", "/l/clip-1.m3u8"}));
    EXPECT_EQ(stream_copy_args({89.8, 119.8, 30, true}, "/l/clip-1.m3u8", "/c/C.mp4"),
              expected({"-i", "/l/clip-1.m3u8", "-t", "30.000"}));
}

TEST(ReportedWindow, EarlyKeyFramesLateVideoAndExactCuts) {
    const ClipWindow window{60, 65, 5, false};
    struct Case {
        double copied, excess;
        bool exact;
        double head_trim;
        double start, end;
    };
    // The end stays at 65 and only the start moves. An excess of 2.9 gives 60 - 2.9 = 57.1, a head
    // trim of 1.2 gives 60 + 1.2 = 61.2, and a copy shorter than the asked 5 s gives 65 - 3.8 =
    // 61.2. A copied length of 0 means unknown and leaves the asked window.
    const Case cases[] = {
        {7.9, 2.9, false, 0, 57.1, 65},  // the copy began at an earlier key frame
        {5, 0, true, 0, 60, 65},         // the exact pass replaced it
        {5, 0, false, 1.2, 61.2, 65},    // the head pass took the video's lead off
        {3.8, 0, false, 0, 61.2, 65},    // the source's picture starts late: the copy lacks its beginning
        {0, 0, false, 0, 60, 65},        // no probe
    };
    for (const auto& c : cases) {
        const CutWindow cut = reported_window(window, 120, c.copied, c.excess, c.exact, c.head_trim);
        EXPECT_NEAR(cut.actual_start, c.start, 1e-9) << c.copied;
        EXPECT_NEAR(cut.actual_end, c.end, 1e-9) << c.copied;
    }
    // The last 3 s of 5.8: a copy from the key frame at 2.0 ends at the live edge all the same.
    const CutWindow tail = reported_window({2.8, 5.8, 3, true}, 6, 3.8, 0, false, 0);
    // The start is counted back from the end, 5.8 - 3.8 = 2.0, although the excess passed in is 0.
    EXPECT_NEAR(tail.actual_start, 2.0, 1e-9);
    EXPECT_NEAR(tail.actual_end, 5.8, 1e-9);
    // Nothing known of the recording's length: the copy is measured from the asked start.
    const CutWindow unknown = reported_window(window, 0, 3.8, 0, false, 0);
    EXPECT_NEAR(unknown.actual_start, 60, 1e-9);
    EXPECT_NEAR(unknown.actual_end, 63.8, 1e-9);
}

TEST(ClipFacts, StreamsCodecDurationAndSizeFromTheInputReport) {
    const std::string report =
        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'C.mp4':\n"
        "  Duration: 00:01:02.50, start: 0.000000, bitrate: 577 kb/s\n"
        "  Stream #0:0[0x1](und): Video: hevc (Main) (hev1 / 0x31766568), yuv420p(tv), 1920x1080, 25 fps\n"
        "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono\n";
    // 1 min 2.5 s becomes 62.5. The codec tag 0x31766568 also reads as digits, x, digits and
    // stands before the real size, so the size search must not stop at it.
    const ClipFacts facts = clip_facts_from_report(report);
    EXPECT_TRUE(facts.has_video);
    EXPECT_TRUE(facts.has_audio);
    EXPECT_TRUE(facts.hevc);
    EXPECT_EQ(facts.duration, 62.5);
    EXPECT_EQ(facts.size, (media::VideoSize{1920, 1080}));

    const ClipFacts silent =
        clip_facts_from_report("  Duration: N/A\n  Stream #0:0: Video: h264 (High), yuv420p, 320x240\n");
    EXPECT_TRUE(silent.has_video);
    EXPECT_FALSE(silent.has_audio);
    EXPECT_FALSE(silent.hevc);
    EXPECT_EQ(silent.duration, std::nullopt);
}

TEST(ClipFactsFromFfprobe, OneRunTellsStreamsStartsAndTheMiddleFrame) {
    // The audio frame listed first has to be passed over to reach the video frame. The stream's
    // size and the decoded frame's size differ on purpose, which shows that they are kept apart,
    // and the start of 1.2 shows that the first video stream wins over the one at 9.0.
    auto facts =
        clip_facts_from_ffprobe(R"({"frames":[{"media_type":"audio"},{"media_type":"video","width":1920,
        "height":1080}],"programs":[],"streams":[{"codec_name":"hevc","codec_type":"video","width":1280,"height":720,
        "start_time":"1.200000"},{"codec_name":"aac","codec_type":"audio","start_time":"0.000000"},
        {"codec_type":"video","start_time":"9.0"}],"format":{"duration":"30.040000"}})");
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->has_video && facts->has_audio && facts->hevc && facts->frame_read);
    EXPECT_EQ(facts->duration, 30.04);
    EXPECT_EQ(facts->size, (media::VideoSize{1280, 720}));
    EXPECT_EQ(facts->middle_frame, (media::VideoSize{1920, 1080}));
    EXPECT_EQ(facts->starts.video, 1.2);
    EXPECT_EQ(facts->starts.audio, 0.0);

    // An unreadable start falls back to 0, but an unreadable duration stays empty, so only the
    // latter can be told from a real value.
    auto odd = clip_facts_from_ffprobe(
        R"({"streams":[{"codec_name":"h264","codec_type":"video","start_time":"N/A"}],"format":{"duration":"N/A"}})");
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->has_audio || odd->hevc);
    EXPECT_EQ(odd->starts.video, 0.0);
    EXPECT_EQ(odd->duration, std::nullopt);
    EXPECT_EQ(odd->size, std::nullopt);
    EXPECT_EQ(odd->middle_frame, std::nullopt);
    EXPECT_FALSE(clip_facts_from_ffprobe("not json"));
    EXPECT_FALSE(clip_facts_from_ffprobe("{}"));

    const auto args = ffprobe_clip_args("/c/C.mp4", 15);
    ASSERT_EQ(args.size(), 9u);
    // In ffprobe's interval syntax this starts at 15 s and reads for 0.5 s, enough to look at a
    // frame without decoding the whole clip.
    EXPECT_EQ(args[3], "15.000%+0.5");
}

TEST(ShowinfoFrameSize, ReadsTheFirstSizeToken) {
    struct Case {
        std::string text;
        std::optional<media::VideoSize> size;
    };
    // The token needs a blank before it and must be exactly number, x, number; a missing side or a
    // third part rejects it. With several frames in the text the first size is taken.
    const Case cases[] = {
        {"[Parsed_showinfo_0 @ 0x1] n:   0 pts:  0 fmt:yuv420p sar:1/1 s:1920x1080 i:P iskey:1",
         media::VideoSize{1920, 1080}},
        {"a s:320x240\nb s:640x480", media::VideoSize{320, 240}},
        {"s:320x240 (no blank before)", std::nullopt},
        {" s:x240", std::nullopt},
        {" s:320x", std::nullopt},
        {" s:320x240x2", std::nullopt},
        {"nothing", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(showinfo_frame_size(c.text), c.size) << c.text;
}

TEST(ClipChat, KeepsThreeMinutesAroundTheCutOnTheClipsTimeline) {
    std::vector<Json> records;
    // Runs past both ends of the kept range, so 100, 110, 520 and 530 must be dropped.
    for (int t = 100; t <= 530; t += 10) records.push_back({{"t", t}, {"m", "x"}});
    records.push_back({{"t", "300"}, {"m", "text time"}});
    records.push_back(Json::array({300, "array record"}));
    records.push_back({{"m", "no time"}});
    records.push_back({{"t", 300.5}, {"m", "fraction"}});

    const auto kept = clip_chat_records(records, CutWindow{300, 330});
    // The range is 300 - 180 = 120 to 330 + 180 = 510 with both ends included, which is 40 steps
    // of 10. Records with a textual time, no time or an array shape are skipped.
    ASSERT_EQ(kept.size(), 40u + 1u);  // t = 120 … 510, and 300.5
    EXPECT_EQ(kept.front(), (Json{{"t", -180.0}, {"m", "x"}}));
    EXPECT_EQ(kept[kept.size() - 2], (Json{{"t", 210.0}, {"m", "x"}}));
    // 300.5 comes out last because records keep their input order; they are not sorted by time.
    EXPECT_EQ(kept.back(), (Json{{"t", 0.5}, {"m", "fraction"}}));
}

}  // namespace
}  // namespace qv::live_clip
