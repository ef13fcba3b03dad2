// The merge graph and command, the piece plan and the chat carried over, from records alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "merge/command.h"
#include "merge/runner.h"

namespace qv::merge {
namespace {

// The transition belongs to the boundary after this piece. start and end stay unset, which means
// the whole source; tests that cut set them afterwards as text.
MergeSegment piece(std::string rel, std::optional<SceneTransition> next = std::nullopt,
                   std::optional<double> speed = std::nullopt) {
    MergeSegment segment;
    segment.source_rel = std::move(rel);
    segment.transition_to_next = next;
    segment.speed = speed;
    return segment;
}

SceneTransition fade(double seconds) {
    return {SceneTransitionKind::Fade, seconds};
}

// Segments, paths, lengths and facts are matched by index, so they must keep the same order; facts
// may be left empty.
std::vector<std::string> args_of(const std::vector<MergeSegment>& segments,
                                 const std::vector<double>& lengths,
                                 const std::vector<PieceFacts>& facts = {}) {
    std::vector<std::filesystem::path> paths;
    for (const auto& s : segments) paths.push_back("/src/" + s.source_rel);
    return build_merge_command("/tools/ffmpeg", "/tools", segments, paths, lengths, tools::EncoderKind::Cpu,
                               "/out/M.mp4", std::nullopt, facts)
        .args;
}

// The graph is the argument right after the flag. Without the flag the result is empty, so a
// caller's search fails instead of end() being read.
std::string graph_in(const std::vector<std::string>& args) {
    auto at = std::find(args.begin(), args.end(), "-filter_complex");
    return at == args.end() ? "" : *(at + 1);
}

TEST(MergeGraphTest, TwoPiecesWithAFade) {
    const std::vector<MergeSegment> segments{piece("a.mp4", fade(1)), piece("b.mp4")};
    // xfade needs both inputs in the same pixel format and time base, hence format and settb on
    // both videos. The fade starts at 10 - 1 = 9 s, one overlap before the first piece ends. The
    // closing null and anull pass the streams on under the labels outv and outa, the names the
    // concat form ends in too.
    EXPECT_EQ(
        build_merge_graph(segments, {10, 8}, std::nullopt),
        "[0:v:0]format=yuv420p,settb=AVTB,setpts=PTS-STARTPTS[v0];[0:a:0]aformat=sample_rates=48000:"
        "channel_layouts=stereo,asetpts=PTS-STARTPTS[a0];[1:v:0]format=yuv420p,settb=AVTB,setpts=PTS-"
        "STARTPTS[v1];[1:a:0]aformat=sample_rates=48000:channel_layouts=stereo,asetpts=PTS-STARTPTS[a1];"
        "[v0][v1]xfade=transition=fade:duration=1.000:offset=9.000[jv1];[a0][a1]acrossfade=d=1.000:c1="
        "tri:c2=tri[ja1];[jv1]null[outv];[ja1]anull[outa]");
    EXPECT_DOUBLE_EQ(compute_merge_duration(segments, {10, 8}), 17);
}

TEST(MergeGraphTest, OnePieceFittedToAPortraitTarget) {
    // The scale fits the picture inside 1080x1920 and pad centres it on black, so its proportions
    // hold. With no fade to make, concat does the join, and format and settb drop out.
    EXPECT_EQ(build_merge_graph({piece("a.mp4")}, {10}, MergeTarget{1080, 1920}),
              "[0:v:0]scale=1080:1920:force_original_aspect_ratio=decrease,pad=1080:1920:(ow-iw)/2:(oh-ih)/2:"
              "color=black,setsar=1,setpts=PTS-STARTPTS[v0];[0:a:0]aformat=sample_rates=48000:channel_layouts"
              "=stereo,asetpts=PTS-STARTPTS[a0];[v0][a0]concat=n=1:v=1:a=1[outv][outa]");
}

TEST(MergeGraphTest, OverlapsAreBoundedByTheShorterNeighbour) {
    const std::vector<MergeSegment> long_fade{piece("a", fade(3)), piece("b")};
    // The 3 s asked for exceed the shorter piece, so the overlap is held to 0.9 of it: 0.9 x 2 =
    // 1.8.
    EXPECT_DOUBLE_EQ(boundary_transition(long_fade, {2, 10}, 0)->overlap, 1.8);
    // 0.036 s is too short: the only boundary is then a plain concat of all pieces.
    const std::vector<MergeSegment> tiny{piece("a", fade(1)), piece("b")};
    EXPECT_FALSE(boundary_transition(tiny, {0.04, 5}, 0));
    EXPECT_EQ(build_merge_graph(tiny, {0.04, 5}, std::nullopt).find("xfade"), std::string::npos);
    // Index 1 is the last piece, with nothing after it to overlap; a fade of 0 s likewise counts
    // as no transition.
    EXPECT_FALSE(boundary_transition(tiny, {10, 5}, 1));
    EXPECT_FALSE(boundary_transition({piece("a", fade(0)), piece("b")}, {10, 5}, 0));
}

TEST(MergeGraphTest, ChainsEveryBoundaryOnceOneHasATransition) {
    const std::vector<MergeSegment> both{piece("a", fade(1)), piece("b", fade(1)), piece("c")};
    const std::string graph = build_merge_graph(both, {10, 10, 10}, std::nullopt);
    // Offsets are measured on the joined stream, not on a piece: the first join is 10 + 10 - 1 =
    // 19 s long, so the second fade starts at 19 - 1 = 18.
    EXPECT_NE(graph.find("offset=9.000[jv1]"), std::string::npos);
    EXPECT_NE(graph.find("[jv1][v2]xfade=transition=fade:duration=1.000:offset=18.000[jv2]"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(compute_merge_duration(both, {10, 10, 10}), 28);

    // The first boundary is a hard cut, yet the wipe after it needs one joined input. The cut is
    // therefore made by a two-piece concat for video and another for audio, giving jv1 and ja1. It
    // costs no time, so the next offset is 20 - 1 = 19.
    const std::vector<MergeSegment> second{piece("a"), piece("b", {{SceneTransitionKind::WipeLeft, 1}}),
                                           piece("c")};
    const std::string chained = build_merge_graph(second, {10, 10, 10}, std::nullopt);
    EXPECT_NE(chained.find("[v0][v1]concat=n=2:v=1:a=0[jv1];[a0][a1]concat=n=2:v=0:a=1[ja1];"),
              std::string::npos);
    EXPECT_NE(chained.find("[jv1][v2]xfade=transition=wipeleft:duration=1.000:offset=19.000[jv2]"),
              std::string::npos);
}

TEST(MergeGraphTest, SpeedTexts) {
    struct Case {
        double speed;
        const char* video;
        const char* audio;
    };
    // The tempo is split into atempo steps from 0.5 to 2.0 whose product is the speed: 3 = 2.0 x
    // 1.5 and 0.2 = 0.5 x 0.5 x 0.8. A speed within a hair of 1, zero or negative adds no filter.
    // The texts end in the output label, so a match also shows that nothing follows the last
    // filter.
    const Case cases[] = {
        {2, "setpts=PTS-STARTPTS,setpts=PTS/2.000000[v0]", "asetpts=PTS-STARTPTS,atempo=2.000000[a0]"},
        {4, "setpts=PTS/4.000000[v0]", "asetpts=PTS-STARTPTS,atempo=2.0,atempo=2.000000[a0]"},
        {3, "setpts=PTS/3.000000[v0]", "asetpts=PTS-STARTPTS,atempo=2.0,atempo=1.500000[a0]"},
        {0.2, "setpts=PTS/0.200000[v0]", "asetpts=PTS-STARTPTS,atempo=0.5,atempo=0.5,atempo=0.800000[a0]"},
        {1.0000005, "setpts=PTS-STARTPTS[v0]", "asetpts=PTS-STARTPTS[a0]"},
        {0, "setpts=PTS-STARTPTS[v0]", "asetpts=PTS-STARTPTS[a0]"},
        {-1, "setpts=PTS-STARTPTS[v0]", "asetpts=PTS-STARTPTS[a0]"},
    };
    for (const auto& c : cases) {
        const std::string graph = build_merge_graph({piece("a", std::nullopt, c.speed)}, {5}, std::nullopt);
        EXPECT_NE(graph.find(c.video), std::string::npos) << c.speed << " " << graph;
        EXPECT_NE(graph.find(c.audio), std::string::npos) << c.speed << " " << graph;
    }
}

TEST(MergeCommandTest, CutsGetTheParsedSecondsAndUnparsableTextsNone) {
    auto cut = piece("a.mp4");
    cut.start = " 90";
    cut.end = "1:40";
    auto odd = piece("b.mp4");
    odd.start = "1:x";
    odd.end = "  ";
    const auto args = args_of({cut, odd}, {10, 5});
    // Blanks are trimmed, so " 90" becomes 90.000, and "1:40" is 60 + 40 = 100. -ss and -to act on
    // the -i after them, so they must stand before their own input. The second -i right after the
    // first path shows that "1:x" and the blank text added no cut.
    const std::vector<std::string> expected_inputs{"-ss", "90.000",     "-to", "100.000",
                                                   "-i",  "/src/a.mp4", "-i",  "/src/b.mp4"};
    auto first = std::find(args.begin(), args.end(), "-ss");
    ASSERT_NE(first, args.end());
    EXPECT_EQ(std::vector<std::string>(first, first + 8), expected_inputs);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5),
              (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "info", "-nostats"}));
    EXPECT_EQ(args.back(), "/out/M.mp4");
    auto map = std::find(args.begin(), args.end(), "-map");
    ASSERT_NE(map, args.end());
    EXPECT_EQ(*(map + 1), "[outv]");
}

TEST(MergeCommandTest, UnlikePiecesAreBroughtToTheFirst) {
    const std::vector<MergeSegment> segments{piece("a", fade(1)), piece("b")};
    // With no target given, the first piece sets the size and rate. The second differs in both and
    // has no audio, so it is scaled, padded and brought to 30 fps.
    const std::vector<PieceFacts> facts{{media::VideoSize{1280, 720}, 30, true},
                                        {media::VideoSize{1920, 1080}, 25, false}};
    const std::string graph = graph_in(args_of(segments, {10, 8}, facts));
    EXPECT_NE(
        graph.find("[1:v:0]scale=1280:720:force_original_aspect_ratio=decrease,pad=1280:720:(ow-iw)/2:(oh-"
                   "ih)/2:color=black,setsar=1,fps=30.000,format=yuv420p"),
        std::string::npos)
        << graph;
    // Generated silence gives the crossfade its second input. anullsrc runs without end, so atrim
    // cuts it to the piece's 8 s.
    EXPECT_NE(graph.find("anullsrc=r=48000:cl=stereo,atrim=duration=8.000,aformat=sample_rates=48000:channel_"
                         "layouts=stereo,asetpts=PTS-STARTPTS[a1];"),
              std::string::npos)
        << graph;
    // Like pieces keep the plain graph.
    const std::vector<PieceFacts> alike{{media::VideoSize{1280, 720}, 30, true},
                                        {media::VideoSize{1280, 720}, 30, true}};
    EXPECT_EQ(graph_in(args_of(segments, {10, 8}, alike)),
              build_merge_graph(segments, {10, 8}, std::nullopt));
}

TEST(MergeCommandTest, FactsFromTheInputReport) {
    const char* report =
        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':\n"
        "  Duration: 00:00:10.00, start: 0.000000, bitrate: 100 kb/s\n"
        "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 1280x720 "
        "[SAR 1:1 DAR 16:9], 50 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)\n"
        "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 128 kb/s\n";
    // Codec tags such as 0x31637661 also read as digits, x, digits, so the size must not be taken
    // from the first such match.
    const PieceFacts facts = piece_facts_from_report(report);
    EXPECT_EQ(facts.size, (media::VideoSize{1280, 720}));
    EXPECT_EQ(facts.fps, 29.97);
    EXPECT_TRUE(facts.has_audio);
    EXPECT_FALSE(piece_facts_from_report("  Stream #0:0: Video: h264, 320x240, 25 fps\n").has_audio);
}

TEST(PiecePlanTest, LengthsRangesAndTotal) {
    auto cut = piece("a", fade(1), 2);
    cut.start = "0:10";
    cut.end = "0:40";
    auto whole = piece("b");
    auto backwards = piece("c");
    backwards.start = "30";
    backwards.end = "10";
    // The first piece keeps 40 - 10 = 30 s, which speed 2 turns into 15 s. The last one ends
    // before it starts, so it gets length 0 but keeps its place in the vectors. The total takes
    // off the 1 s fade: 15 + 8 + 0 - 1 = 22.
    const PiecePlan plan = plan_pieces_with({cut, whole, backwards}, {60.0, 8.0, std::nullopt});
    EXPECT_EQ(plan.range_starts, (std::vector<double>{10, 0, 30}));
    EXPECT_EQ(plan.raw_lengths, (std::vector<double>{30, 8, 0}));
    EXPECT_EQ(plan.lengths, (std::vector<double>{15, 8, 0}));
    EXPECT_DOUBLE_EQ(plan.total, 22);
}

Json at(double t, const char* text) {
    return Json{{"t", t}, {"text", text}};
}

TEST(MergeChatTest, WindowsOpenEarlyOnTheFirstAndCloseLateOnTheLast) {
    auto from_twenty = piece("a");
    from_twenty.start = "20";
    const std::vector<MergeSegment> one{from_twenty};
    const PiecePlan plan = plan_pieces_with(one, {100.0});
    // One piece is both first and last, so both widened ends apply. Times are shifted by the cut's
    // start: 5 - 20 = -15 is kept although negative, and 200 - 20 = 180 although the source ends
    // at 100. 301 lies past the late limit.
    const auto kept = merge_chat_records({{at(5, "early"), at(200, "late"), at(301, "gone")}}, one, plan);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], at(-15, "early"));
    EXPECT_EQ(kept[1], at(180, "late"));
}

TEST(MergeChatTest, SpeedAndEarlierPiecesOffsetTheTimes) {
    auto fast = piece("a", fade(1), 2);
    fast.start = "0:10";
    fast.end = "0:40";
    const std::vector<MergeSegment> segments{fast, piece("b")};
    const PiecePlan plan = plan_pieces_with(segments, {60.0, 20.0});
    // A time becomes (t - start) / speed plus the lengths of the pieces before it: (25 - 10) / 2 =
    // 7.5. A range that another piece follows leaves out its end, so 40 is dropped. Records that
    // are no object, or whose t is not a number, are skipped.
    const auto kept = merge_chat_records(
        {{at(25, "a25"), at(40, "a40 is the next piece's"), Json("not an object"), Json{{"t", "5"}}},
         {at(3, "b3"), at(19, "b19")}},
        segments, plan);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], at(7.5, "a25"));
    EXPECT_EQ(kept[1], at(18, "b3"));  // 15 s of the fast piece before it, no overlap taken off
    EXPECT_EQ(kept[2], at(34, "b19"));
    EXPECT_TRUE(merge_chat_records({{}, {}}, segments, plan).empty());
}

}  // namespace
}  // namespace qv::merge
