// The overlay pass's texts: frame lists, chat boxes in pixels and their positions, the names it accepts
// and the second ffmpeg's arguments.
#include "editor/overlay_pass.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv::editor {
namespace {

using caption_burn::CaptionFrameRef;

// The list is a timeline for ffmpeg's concat demuxer, which knows durations but no start times.
// Time without a caption therefore has to be filled with the blank image, or later frames would
// come too early.
TEST(OverlayPassTest, FrameListsFillTheGapsAndCloseWithTheBlank) {
    struct Case {
        const char* what;
        std::vector<CaptionFrameRef> frames;
        double total;
        std::string text;
    };
    // The first case traces as 0 to 1.2 blank, 1.2 to 3 caption, 3 to 4 blank, 4 to 8 caption and
    // 8 to 10 blank. With overlaps the position reached does not go back: after frames ending at 5
    // and 3 it stays at 5, so the gap before 5.5 is 0.500 and not 2.500. The last line names the
    // blank once more without a duration.
    const Case cases[] = {
        {"gaps before, between and after",
         {{"cap_0000.png", 1.2, 3}, {"cap_0001.png", 4, 8}},
         10,
         "ffconcat version 1.0\n"
         "file 'b.png'\nduration 1.200\nfile 'cap_0000.png'\nduration 1.800\n"
         "file 'b.png'\nduration 1.000\nfile 'cap_0001.png'\nduration 4.000\n"
         "file 'b.png'\nduration 2.000\nfile 'b.png'\n"},
        {"overlap keeps the larger end",
         {{"a.png", 0, 5}, {"c.png", 2, 3}, {"d.png", 5.5, 6}},
         6,
         "ffconcat version 1.0\n"
         "file 'a.png'\nduration 5.000\nfile 'c.png'\nduration 1.000\n"
         "file 'b.png'\nduration 0.500\nfile 'd.png'\nduration 0.500\nfile 'b.png'\n"},
        {"start equal to end holds 0.020 s",
         {{"a.png", 0, 0}},
         0,
         "ffconcat version 1.0\nfile 'a.png'\nduration 0.020\nfile 'b.png'\n"},
        {"gaps of a millisecond are not filled",
         {{"a.png", 0.001, 1.9991}},
         2,
         "ffconcat version 1.0\nfile 'a.png'\nduration 1.998\nfile 'b.png'\n"},
        {"no frames", {}, 1.5, "ffconcat version 1.0\nfile 'b.png'\nduration 1.500\nfile 'b.png'\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(write_frame_list(c.frames, "b.png", c.total), c.text) << c.what;
}

TEST(OverlayPassTest, ChatBoxesBecomeEvenPixelBoxesInsideTheFrame) {
    struct Case {
        double x, y, width, height;
        std::uint32_t frame_w, frame_h;
        // Designated initialisers have to follow declaration order, which is why the cases give w
        // and h before x and y.
        ChatPixelBox pixels;
    };
    // Values are rounded first and then lowered to an even number: 0.06 × 1080 = 64.8 becomes 65,
    // then 64. A size has a floor of 2. The position is limited last, by the size already found:
    // with x at 0.99 and a width of 540, the box moves back to 1080 − 540 = 540 so that it ends at
    // the frame's edge.
    const Case cases[] = {
        {0.06, 0.34, 0.88, 0.58, 1080, 1920, {.w = 950, .h = 1114, .x = 64, .y = 652}},
        {0.06, 0.34, 0.88, 0.58, 180, 320, {.w = 158, .h = 186, .x = 10, .y = 108}},
        {0, 0, 0.5, 0.5, 1080, 1920, {.w = 540, .h = 960, .x = 0, .y = 0}},
        {0, 0, 0.0001, 0.0001, 1080, 1920, {.w = 2, .h = 2, .x = 0, .y = 0}},
        {0.99, 0.99, 0.5, 0.5, 1080, 1920, {.w = 540, .h = 960, .x = 540, .y = 960}},
        {-0.2, -1, 2, 3, 1080, 1920, {.w = 1080, .h = 1920, .x = 0, .y = 0}},
        // Half away from zero: 0.25 × 1082 = 270.5 rounds to 271, then down to 270.
        {0.25, 0, 0.25, 0.5, 1082, 100, {.w = 270, .h = 50, .x = 270, .y = 0}},
        {0.0015, 0, 1, 1, 1000, 100, {.w = 1000, .h = 100, .x = 0, .y = 0}},
    };
    for (const auto& c : cases) {
        // A fresh box for each case, so that the members not set here keep their defaults.
        ChatBoxRender box;
        box.x = c.x;
        box.y = c.y;
        box.width = c.width;
        box.height = c.height;
        EXPECT_EQ(chat_box_pixel_box(box, c.frame_w, c.frame_h), c.pixels) << c.x << " " << c.width;
    }
}

// The position is a pair of texts for ffmpeg's overlay filter: plain numbers while the box stands
// still, expressions over time once it moves.
TEST(OverlayPassTest, PositionsMoveOnlyWithAZoomOrSlide) {
    const std::pair<std::string, std::string> kPlain{"20", "30"};
    ChatBoxRender box;
    box.start_seconds = 1;
    box.end_seconds = 5;
    EXPECT_EQ(chat_box_position_exprs(box, 100, 50, 20, 30, 10), kPlain);
    // A fade changes how opaque the box is but not where it stands, so the plain numbers have to
    // stay.
    box.transition = RegionTransition{.in_kind = TransitionKind::Fade, .out_kind = TransitionKind::Fade};
    EXPECT_EQ(chat_box_position_exprs(box, 100, 50, 20, 30, 10), kPlain);
    box.transition =
        RegionTransition{.in_kind = TransitionKind::Slide, .in_direction = TransitionDirection::Left};
    const auto [x, y] = chat_box_position_exprs(box, 100, 50, 20, 30, 10);
    EXPECT_NE(x, "20");
    // t is the overlay filter's variable for the time in seconds; without it the expression could
    // not change during playback.
    EXPECT_NE(x.find("t"), std::string::npos);
    // A zoom changes the size on screen, so both coordinates have to follow it.
    box.transition = RegionTransition{.in_kind = TransitionKind::Zoom, .in_zoom = 1.5};
    const auto [zx, zy] = chat_box_position_exprs(box, 100, 50, 20, 30, 10);
    EXPECT_NE(zx, "20");
    EXPECT_NE(zy, "30");
}

TEST(OverlayPassTest, OnlyPlainNamesInsideTheFolderAreUsed) {
    struct Case {
        const char* name;
        bool usable;
    };
    // Frame lists put names between single quotes, one entry to a line, so a name with a quote and
    // a newline could begin an entry of its own. Separators and a leading dot are refused as well,
    // which rules out parent folders and absolute paths, and so are spaces and letters outside
    // ASCII.
    const Case cases[] = {
        {"cap_0001.png", true},
        {"chat0_0003.png", true},
        {"a-b.c", true},
        {"", false},
        {".hidden", false},
        {"..", false},
        {"../library.json", false},
        {"a/b.png", false},
        {"x'\nfile 'y", false},
        {"ç.png", false},
        {"a b.png", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_job_file_name(c.name), c.usable) << c.name;

    ChatBoxRender good;
    good.blank_file = "chatblank0.png";
    // One good and one refused frame in the same box: only the refused frame should go, not the
    // box.
    good.frames = {{"chat0_0000.png", 0, 1}, {"../x.png", 1, 2}};
    ChatBoxRender bad_blank = good;
    bad_blank.blank_file = "../library.json";
    ChatBoxRender bad_mask = good;
    bad_mask.mask_file = ".m.png";
    // Refusals work on two levels. A caption or chat frame with a bad name is dropped alone, while
    // a bad blank or mask name drops its whole box, so of the three boxes only the first remains.
    const OverlayLists lists =
        usable_overlay_lists({{"cap_0000.png", 0, 1}, {"../library.json", 1, 2}, {"a'\nfile 'b", 2, 3}},
                             {good, bad_blank, bad_mask});
    ASSERT_EQ(lists.captions.size(), 1u);
    EXPECT_EQ(lists.captions[0].file, "cap_0000.png");
    ASSERT_EQ(lists.boxes.size(), 1u);
    ASSERT_EQ(lists.boxes[0].frames.size(), 1u);
    EXPECT_EQ(lists.boxes[0].frames[0].file, "chat0_0000.png");
}

// Collects the value after each -i in command order. ffmpeg numbers inputs by that order, so entry
// n here is what the graph calls [n:v].
std::vector<std::string> inputs_of(const std::vector<std::string>& args) {
    std::vector<std::string> inputs;
    // Stopping one short of the end keeps args[i + 1] in range, also for an empty list, where
    // size() − 1 would wrap.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-i") inputs.push_back(args[i + 1]);
    return inputs;
}

std::string graph_of(const std::vector<std::string>& args) {
    auto at = std::find(args.begin(), args.end(), "-filter_complex");
    // Yields an empty text when the flag is missing or stands last without a value, so the
    // comparison fails instead of reading past the end.
    return at == args.end() || at + 1 == args.end() ? std::string() : *(at + 1);
}

// A blurred box over the lower part of the frame from 0 to 4 s, its one frame shown until `frame_end`.
ChatBoxRender blurred_box(double frame_end) {
    ChatBoxRender box;
    box.x = 0.06;
    box.y = 0.34;
    box.width = 0.88;
    box.height = 0.58;
    box.end_seconds = 4;
    box.blur = 0.5;
    box.blank_file = "chatblank0.png";
    box.mask_file = "chatmask0.png";
    box.frames = {{"chat0_0000.png", 0, frame_end}};
    return box;
}

// The second ffmpeg's command over a 180x320 first pass lasting `seconds`.
OverlayCommand command_for(const OverlayLists& lists, double seconds = 3.5) {
    // Only the first pass is named by its full path. Lists, masks and the output are bare names,
    // which ffmpeg looks up from the folder it is started in.
    return build_overlay_command(lists, "/j/first.mp4", 180, 320, seconds, tools::EncoderKind::Cpu);
}

// Graph and inputs have to agree on numbers. With captions, a blurred box and a sharp one, input 0
// is the first pass, 1 the captions, 2 the mask, 3 the first box's frames and 4 the second's.
// Labels such as ch0 and ch1 count boxes instead, so they do not shift when a mask adds an input.
TEST(OverlayPassTest, TheCommandNumbersItsInputsInListOrder) {
    const ChatBoxRender blurred = blurred_box(1);
    ChatBoxRender sharp = blurred;
    sharp.blur = 0;
    sharp.blank_file = "chatblank1.png";
    sharp.frames = {{"chat1_0000.png", 0, 1}};

    struct Case {
        const char* what;
        OverlayLists lists;
        std::vector<std::string> inputs;
        std::string graph;
        std::vector<std::string> list_names;
    };
    // Each step overlays on the label the step before it left, and a closing null filter renames
    // the last one to [v], whatever ran before. For the blurred box, the crop's own alpha is
    // multiplied by the mask before the merge. Its blur is enabled until 3.500 although the box
    // lasts to 4 s, because the first pass ends there.
    const Case cases[] = {
        {"captions only",
         {{{"cap_0000.png", 1, 2}}, {}},
         {"/j/first.mp4", "frames.txt"},
         "[1:v]scale=180:320:flags=bilinear,format=rgba,setsar=1[cap];[0:v][cap]overlay=0:0[vcap];[vcap]null["
         "v]",
         {"frames.txt"}},
        {"a box without blur adds no mask",
         {{}, {sharp}},
         {"/j/first.mp4", "chat0.txt"},
         "[1:v]format=rgba,setsar=1[ch0];[0:v][ch0]overlay=10:108[vch0];[vch0]null[v]",
         {"chat0.txt"}},
        {"captions, a blurred box, then a sharp one",
         {{{"cap_0000.png", 1, 2}}, {blurred, sharp}},
         {"/j/first.mp4", "frames.txt", "chatmask0.png", "chat0.txt", "chat1.txt"},
         "[1:v]scale=180:320:flags=bilinear,format=rgba,setsar=1[cap];[0:v][cap]overlay=0:0[vcap];"
         "[vcap]split[bg0a][bg0b];[bg0b]crop=158:186:x=10:y=108,gblur=sigma=1.67[bl0];"
         "[2:v]scale=158:186,format=gray[mk0];[bl0]format=rgba,split[blc10][blc20];"
         "[blc20]alphaextract[bla0];[bla0][mk0]blend=all_mode=multiply:shortest=1[blam0];"
         "[blc10][blam0]alphamerge[blm0];[bg0a][blm0]overlay=10:108:enable='between(t,0.000,3.500)'[vbl0];"
         "[3:v]format=rgba,setsar=1[ch0];[vbl0][ch0]overlay=10:108[vch0];"
         "[4:v]format=rgba,setsar=1[ch1];[vch0][ch1]overlay=10:108[vch1];[vch1]null[v]",
         {"frames.txt", "chat0.txt", "chat1.txt"}},
    };
    for (const auto& c : cases) {
        const OverlayCommand command = command_for(c.lists);
        EXPECT_EQ(inputs_of(command.args), c.inputs) << c.what;
        EXPECT_EQ(graph_of(command.args), c.graph) << c.what;
        std::vector<std::string> names;
        for (const auto& [name, text] : command.lists) names.push_back(name);
        EXPECT_EQ(names, c.list_names) << c.what;
        // The lists are read in the concat demuxer's safe mode.
        for (std::size_t i = 0; i + 1 < command.args.size(); ++i)
            if (command.args[i] == "-safe") {
                EXPECT_EQ(command.args[i + 1], "1") << c.what;
            }
        const std::vector<std::string> head(command.args.begin(), command.args.begin() + 7);
        EXPECT_EQ(head, (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "info", "-nostats",
                                                  "-progress", "pipe:1"}));
        // The tail holds what does not depend on the overlays: sound is copied, not encoded again,
        // and the length is that of the first pass, written with three decimals.
        const std::vector<std::string> tail(command.args.end() - 7, command.args.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"-c:a", "copy", "-t", "3.500", "-movflags", "+faststart",
                                                  "cap_out.mp4"}))
            << c.what;
    }
}

// Order decides what is seen: the box blur comes first, the bubbles blur that result further, and
// the box's frames go on top so that their text stays sharp. Half the strength gives half the
// sigma at this size, 0.83 for 0.25 against 1.67 for 0.5.
TEST(OverlayPassTest, BubbleMasksBlurOverTheBoxBlurBeforeItsFrames) {
    ChatBoxRender box = blurred_box(4);
    box.msg_blur = 0.25;
    box.msg_masks = {{"chatmsg0_0000.png", 1, 2}, {"chatmsg0_0001.png", 2, 4}};
    const OverlayCommand command = command_for({{}, {box}});
    EXPECT_EQ(inputs_of(command.args),
              (std::vector<std::string>{"/j/first.mp4", "chatmask0.png", "chatmsg0.txt", "chat0.txt"}));
    const std::string graph = graph_of(command.args);
    const std::string messages =
        "[vbl0]split[mg0a][mg0b];[mg0b]crop=158:186:x=10:y=108,gblur=sigma=0.83,format=rgba[mb0];"
        "[2:v]scale=158:186,format=gray[mm0];[mb0][mm0]alphamerge[mbm0];"
        "[mg0a][mbm0]overlay=10:108:enable='between(t,0.000,3.500)'[vmb0];"
        "[3:v]format=rgba,setsar=1[ch0];[vmb0][ch0]overlay=10:108[vch0];[vch0]null[v]";
    // Without this check a shorter graph would make the subtraction below wrap round, and substr
    // would throw.
    ASSERT_GE(graph.size(), messages.size());
    EXPECT_EQ(graph.substr(graph.size() - messages.size()), messages) << graph;
    // The gaps between the masks show the box's clear blank: no blur there.
    ASSERT_EQ(command.lists.size(), 2u);
    // The order of the written lists is not that of the inputs: the box's frames come first here,
    // while its bubble masks come first among the inputs.
    EXPECT_EQ(command.lists[0].first, "chat0.txt");
    EXPECT_EQ(command.lists[1], (std::pair<std::string, std::string>{
                                    "chatmsg0.txt",
                                    "ffconcat version 1.0\nfile 'chatblank0.png'\nduration 1.000\nfile "
                                    "'chatmsg0_0000.png'\nduration 1.000\nfile 'chatmsg0_0001.png'\nduration "
                                    "2.000\nfile 'chatblank0.png'\n"}));

    // Without a strength, or with its masks' names refused, the bubbles are not blurred.
    ChatBoxRender clear = box;
    clear.msg_blur = 0;
    // [vmb0] is the label the bubble blur leaves behind, so its absence shows that the step was
    // left out.
    EXPECT_EQ(graph_of(command_for({{}, {clear}}).args).find("[vmb0]"), std::string::npos);
    ChatBoxRender outside = box;
    // A refused bubble mask costs only the mask, unlike a refused mask_file, which drops the whole
    // box.
    outside.msg_masks = {{"../x.png", 0, 4}};
    const OverlayLists lists = usable_overlay_lists({}, {outside});
    ASSERT_EQ(lists.boxes.size(), 1u);
    EXPECT_TRUE(lists.boxes[0].msg_masks.empty());
    EXPECT_EQ(graph_of(command_for(lists).args).find("[vmb0]"), std::string::npos);
}

// The frame list holds one image for the full 3 s, and a fade filter acts frame by frame. Raising
// the rate to 30 first gives it frames to change, so fps has to stand before fade.
TEST(OverlayPassTest, AMovingBoxGetsASteadyFrameRateBeforeItsFade) {
    ChatBoxRender box;
    box.width = 0.5;
    box.height = 0.5;
    box.end_seconds = 3;
    box.blank_file = "chatblank0.png";
    box.frames = {{"chat0_0000.png", 0, 3}};
    box.transition = RegionTransition{.in_kind = TransitionKind::Fade, .in_duration = 1};
    const std::string graph = graph_of(command_for({{}, {box}}, 3).args);
    EXPECT_NE(graph.find("[1:v]format=rgba,setsar=1,fps=30,fade=t=in:"), std::string::npos) << graph;
    // Without a transition nothing changes between list entries, so the steady rate is left out.
    box.transition.reset();
    const std::string still = graph_of(command_for({{}, {box}}, 3).args);
    EXPECT_EQ(still.find("fps="), std::string::npos) << still;
}

}  // namespace
}  // namespace qv::editor
