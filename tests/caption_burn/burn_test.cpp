// Caption jobs queued with "start_caption" and burned by the real job dispatcher with Debian's ffmpeg
// (and its libass) on short dark lavfi sources; DejaVu Sans of fonts-dejavu-core as the uploaded font.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <future>
#include <set>

#include "base/decimal.h"
#include "caption_burn/ass_writer.h"
#include "caption_burn/runner.h"
#include "caption_burn/start_caption.h"
#include "editor/overlay_pass.h"
#include "library/job_fixture.h"
#include "shell/dispatcher.h"
#include "support/base64_text.h"

namespace qv::caption_burn {
namespace {

namespace fs = std::filesystem;
using library::ItemStatus;
using qv::testing::run_system_ffmpeg;
using qv::testing::to_base64;
using qv::testing::wait_until;

// Path where Debian's fonts-dejavu-core installs the font. A machine without that package fails
// the tests that read it, whatever the state of the code under test.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A dark clip with a tone.
void make_dark_clip(const fs::path& file, double seconds, int width, int height) {
    fs::create_directories(file.parent_path());
    qv::testing::make_test_clip(
        file, {.seconds = seconds, .width = width, .height = height, .pattern = "color=c=0x202020"});
}

// A solid picture (rgba; alpha 0 for a transparent one).
std::string make_picture(const fs::path& folder, const std::string& colour, int width, int height) {
    // The folder is made here because ffmpeg doesn't create the parents of its output file. The
    // colour is part of the file name, so pictures of different colours can share one folder.
    fs::create_directories(folder);
    const fs::path file = folder / ("pic-" + colour + ".png");
    run_system_ffmpeg(
        {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "color=c=" + colour + ":s=" + std::to_string(width) + "x" + std::to_string(height) + ":d=1",
         "-frames:v", "1", "-pix_fmt", "rgba", file.string()});
    return qv::testing::read_test_file(file);
}

// The frame at `seconds`, as rgb24, cropped to a band of the frame.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
    // Three bytes per pixel, rows packed without padding. There is no bounds check: x must be
    // below width and y below height, both counted within the band and not within the frame.
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) +
               (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// Row 0 of the returned picture is row `top` of the video frame, so a caller has to add `top` to
// get back to frame coordinates. The crop starts at column 0.
Picture frame_band(const fs::path& video, double seconds, int width, int top, int rows) {
    Picture picture{width, rows, {}};
    picture.rgb = run_system_ffmpeg(
        {"-hide_banner", "-loglevel", "error", "-ss", fixed_decimals(seconds, 3), "-i", video.string(),
         "-frames:v", "1", "-vf",
         "crop=" + std::to_string(width) + ":" + std::to_string(rows) + ":0:" + std::to_string(top), "-f",
         "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    // A time past the end of the video yields no frame and thus too few bytes. Reads through at()
    // rely on this size.
    EXPECT_EQ(picture.rgb.size(), static_cast<std::size_t>(width) * rows * 3);
    return picture;
}

enum class Tone { Other, White, Green, Red };

// The gaps between the thresholds are deliberately unclaimed: blended glyph edges and the clip's
// 0x20 grey fall into Other, so counts cover only clearly coloured pixels.
Tone tone_of(const unsigned char* p) {
    const int r = p[0], g = p[1], b = p[2];
    if (r > 200 && g > 200 && b > 200) return Tone::White;
    if (g > 180 && r < 90 && b < 90) return Tone::Green;
    if (r > 180 && g < 90 && b < 90) return Tone::Red;
    return Tone::Other;
}

struct Extent {
    int count = 0;
    // The start values lie beyond any pixel, so the first match replaces all four. With no match
    // left stays greater than right and the centres mean nothing, hence the count has to be
    // checked first.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    double centre_x() const { return (left + right) / 2.0; }
    double centre_y() const { return (top + bottom) / 2.0; }
};

// Scans columns x0 up to but not including x1; a negative x1 means the whole width. An empty
// range, such as x1 equal to x0, gives a count of 0.
Extent extent_of(const Picture& picture, Tone tone, int x0 = 0, int x1 = -1) {
    Extent e;
    if (x1 < 0) x1 = picture.width;
    for (int y = 0; y < picture.height; ++y)
        for (int x = x0; x < x1; ++x)
            if (tone_of(picture.at(x, y)) == tone) {
                ++e.count;
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    return e;
}

CaptionJob two_word_job(const std::string& source_rel) {
    CaptionJob job;
    job.source_rel = source_rel;
    // The pause from 1.6 to 2.5 is there on purpose: in it the first word has been spoken and the
    // second hasn't begun, so a frame at 1.75 shows the plain colour.
    CaptionSegment segment{1.0, 3.5, "Olá mundo", {{1.0, 1.6, "Olá"}, {2.5, 3.5, "mundo"}}};
    job.segments.push_back(segment);
    job.style.font_family = "DejaVu Sans";
    job.style.font_size = 96;
    job.style.base_color = "#ffffff";
    job.style.highlight_color = "#00ff00";
    job.highlight = true;
    // One word per chunk puts "Olá" and "mundo" on screen one after the other, so a pixel count in
    // the middle of the frame belongs to a single word.
    job.words_per_chunk = 1;
    return job;
}

// ffprobe reports the duration as a text in seconds; -1 stands for one that doesn't parse as a
// number.
double duration_of(const Json& report) {
    return parse_decimal(report.at("format").at("duration").get<std::string>()).value_or(-1);
}

class CaptionBurnTest : public library::JobTest {
  protected:
    Dispatcher commands{states, caption_burn_commands()};
    std::string dejavu = qv::testing::read_test_file(kDejaVu);

    // The dispatcher reaches the caption code through this shared hook, not through a parameter,
    // so it must be set before start_dispatcher().
    CaptionBurnTest() { library::edit_job_runners().caption = run_caption_job; }
    ~CaptionBurnTest() override {
        // The dispatcher has to stop before the hook is cleared, as it could otherwise look up the
        // runner while it is being reset.
        stop_dispatcher();
        library::edit_job_runners().caption = nullptr;
    }

    // Sends one command and turns its callback into a return value. The reply may come from
    // another thread; get() blocks until it has arrived, which keeps the locally captured promise
    // alive up to then.
    Result<Json> call(Json payload) {
        std::promise<Result<Json>> answered;
        auto future = answered.get_future();
        Invocation invocation{"start_caption", std::move(payload), "main",
                              Reply([&](Result<Json> r) { answered.set_value(std::move(r)); })};
        EXPECT_TRUE(commands.handle_invoke(std::move(invocation)));
        return future.get();
    }

    // Returns the id of the queued item. A refusal is recorded as a failure but doesn't end the
    // test, which goes on with an empty id.
    std::string start(Json payload) {
        auto answer = call(std::move(payload));
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? answer->get<std::string>() : std::string();
    }

    // Waits for the item to reach a final state and for the dispatcher to be idle as well, so the
    // file checks that follow don't race with a job still at work. An item that can't be found
    // comes back as a default one.
    library::LibraryItem settled(const std::string& id) {
        EXPECT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }, std::chrono::seconds(120)));
        return item(id).value_or(library::LibraryItem{});
    }

    // The whole payload is dumped as text, so callers can print it as a failure message or search
    // it for a phrase without knowing its layout.
    std::string last_error() {
        const auto errors = events_named("library://error");
        return errors.empty() ? std::string() : errors.back().payload.dump();
    }

    // Takes the part of the file name before the first slash: "Junto/Junto.mp4" gives
    // content()/"Junto". Without a file name the result is a folder called "none".
    fs::path folder_of(const library::LibraryItem& queued) {
        const std::string name = queued.file_name.value_or("none");
        return content() / name.substr(0, name.find('/'));
    }
};

// Runs the full path: the command stores job and font, the dispatcher burns, and the result is
// judged by its streams, its pixels, the files left behind and the progress events.
TEST_F(CaptionBurnTest, TheUploadedFontBurnsEachWordHighlightedInItsTime) {
    make_dark_clip(content() / "Fonte" / "Fonte.mp4", 10, 1080, 1920);
    const fs::path source = content() / "Fonte" / "Fonte.mp4";
    const std::string id = start({{"title", "Legendado"},
                                  {"job", records::write_json(two_word_job(" Fonte/Fonte.mp4 "))},
                                  {"fontB64", to_base64(dejavu)},
                                  {"fontExt", ".TTF"}});
    const auto queued = item(id);
    ASSERT_TRUE(queued && queued->caption_job);
    // No fontName was sent, so this name must have been read out of the font data itself.
    EXPECT_EQ(queued->caption_job->font_name, "DejaVu Sans");
    // The blanks around the path are stored as they came, yet the job below completes, so trimming
    // happens when the path is used and not when it is saved.
    EXPECT_EQ(queued->caption_job->source_rel, " Fonte/Fonte.mp4 ");
    const fs::path folder = folder_of(*queued);
    EXPECT_EQ(qv::testing::read_test_file(folder / "font.ttf"), dejavu);

    start_dispatcher();
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << last_error();
    const fs::path output = content() / done.file_name.value_or("none");
    const Json report = qv::testing::ffprobe_report(output);
    const Json original = qv::testing::ffprobe_report(source);
    ASSERT_EQ(report.at("streams").size(), 2u);
    EXPECT_EQ(report.at("streams")[0].at("codec_name"), "h264");
    EXPECT_EQ(report.at("streams")[1].at("codec_name"), "aac");
    // Equal bit rates are the visible sign that the audio was copied instead of encoded again.
    EXPECT_EQ(report.at("streams")[1].at("bit_rate"), original.at("streams")[1].at("bit_rate"));
    EXPECT_NEAR(duration_of(report), duration_of(original), 0.1);
    EXPECT_EQ(done.width, 1080u);
    EXPECT_EQ(done.height, 1920u);
    ASSERT_TRUE(done.thumbnail_file);
    const Json thumbnail = qv::testing::ffprobe_report(content() / *done.thumbnail_file);
    EXPECT_EQ(thumbnail.at("streams")[0].at("width"), 1920)
        << "a portrait video gets a blurred landscape frame";

    // Word 1 is alone in its chunk at the default place: lit while spoken, plain after.
    const int band_top = 1632 - 100;
    // Counts in frame rows 1532 to 1731 and columns 340 to 739, a window centred on column 540,
    // the middle of the 1080 wide frame.
    const auto count_near_centre = [&](double t, Tone tone) {
        const Picture band = frame_band(output, t, 1080, band_top, 200);
        return extent_of(band, tone, 340, 740).count;
    };
    // The times follow the word table: 1.3 lies in 1.0 to 1.6, 1.75 in the pause, 3.0 in 2.5 to
    // 3.5. The limit of 50 leaves room for stray pixels from edges and compression.
    EXPECT_GT(count_near_centre(1.3, Tone::Green), 800);
    EXPECT_LT(count_near_centre(1.3, Tone::White), 50);
    EXPECT_GT(count_near_centre(1.75, Tone::White), 800);
    EXPECT_LT(count_near_centre(1.75, Tone::Green), 50);
    EXPECT_GT(count_near_centre(3.0, Tone::Green), 800);
    // Away from the chunk the picture is the source's.
    for (double t : {1.3, 3.0}) {
        // Row 2 of a band that starts at 200 is frame row 202, far above the text. A tolerance of
        // 6 is needed because the video was encoded again, so unchanged areas still differ
        // slightly.
        const Picture burned = frame_band(output, t, 1080, 200, 4);
        const Picture plain = frame_band(source, t, 1080, 200, 4);
        for (int x = 0; x < 1080; x += 97)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(burned.at(x, 2)[c], plain.at(x, 2)[c], 6);
    }

    // The uploaded font outlives the job, while the script and the picture list are working files
    // that must be gone once it is done.
    EXPECT_TRUE(fs::exists(folder / "font.ttf"));
    EXPECT_FALSE(fs::exists(folder / "subs.ass"));
    EXPECT_FALSE(fs::exists(folder / "frames.txt"));

    // Events are filtered by id and must never step back; is_sorted lets equal neighbours pass, so
    // a repeated value is fine.
    std::vector<float> progress;
    for (const auto& event : events_named("library://progress"))
        if (event.payload.at("id") == id) progress.push_back(event.payload.at("progress").get<float>());
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), 100.0f);
}

// libass itself, through ffmpeg's subtitles filter, on the script of a two-word chunk with boxes.
TEST(CaptionBurnFrames, HighlightBoxesSitOnTheWordsLibassDraws) {
    qv::testing::TempDir dir;
    const std::string dejavu = qv::testing::read_test_file(kDejaVu);
    qv::testing::write_test_file(dir / "font.ttf", dejavu);
    CaptionJob job = two_word_job("x.mp4");
    // The words touch without a pause, so exactly one is lit at 1.5, 2.5 and 3.5. The last runs to
    // 4.0 although the segment still ends at 3.5, and it is expected to be lit at 3.5 too.
    job.segments[0].words = {{1.0, 2.0, "Olá"}, {2.0, 3.0, "mundo"}, {3.0, 4.0, "ação!"}};
    job.words_per_chunk = 3;
    job.font_name = "DejaVu Sans";
    job.style.highlight_box_color = "#ff0000";
    // DejaVuSans.ttf is a regular face, and 400 asks for just that weight, so no bolder drawing
    // changes the widths of the glyphs.
    job.style.font_weight = 400;
    // The writer gets the same font bytes that libass loads through fontsdir. The box positions
    // come from the script and the glyphs from libass, so the two can only agree on the same font.
    qv::testing::write_test_file(dir / "subs.ass",
                                 write_caption_ass(job, 1080, 1920, std::string_view(dejavu)));
    const fs::path video = dir / "burned.mp4";
    // Quantiser 0 makes x264 lossless and yuv444p keeps colour at full resolution. With the usual
    // halved chroma, green glyphs on a red box would bleed into each other and blur the measured
    // edges.
    run_system_ffmpeg({"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                       "color=c=0x202020:s=1080x1920:r=10:d=5", "-vf",
                       "subtitles=" + (dir / "subs.ass").string() + ":fontsdir=" + dir.path().string(),
                       "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv444p",
                       video.string()});
    for (int k = 0; k < 3; ++k) {
        // Takes frame rows 1482 to 1781, sampled in the middle of word k: 1.5, 2.5 and 3.5
        // seconds.
        const Picture band = frame_band(video, 1.5 + k, 1080, 1632 - 150, 300);
        const Extent box = extent_of(band, Tone::Red);
        const Extent lit = extent_of(band, Tone::Green);
        // These checks stop the test early, because the centres compared next are meaningless for
        // an empty extent.
        ASSERT_GT(box.count, 1000) << "word " << k;
        ASSERT_GT(lit.count, 500) << "word " << k;
        EXPECT_NEAR(lit.centre_x(), box.centre_x(), 3) << "word " << k;
        // Upright, the box centres the line: accents and the cedilla move the ink a few pixels.
        EXPECT_NEAR(lit.centre_y(), box.centre_y(), 6) << "word " << k;
        // The other words are plain and lie outside this word's box.
        const Extent plain = extent_of(band, Tone::White);
        EXPECT_GT(plain.count, 500) << "word " << k;
        // For the first and last word the plain text lies wholly on one side of the box. The
        // middle word has plain words on both sides, so their joint extent spans the box and k ==
        // 1 is let through.
        EXPECT_TRUE(plain.right < box.left || plain.left > box.right || k == 1) << "word " << k;
        // x1 is exclusive, so this scans the columns left of the box; the next check starts one
        // past its right edge. Together they show that no lit ink sticks out sideways.
        EXPECT_EQ(extent_of(band, Tone::Green, 0, box.left).count, 0) << "word " << k;
        EXPECT_EQ(extent_of(band, Tone::Green, box.right + 1).count, 0) << "word " << k;
    }
}

TEST(CaptionFrameList, BlanksFillTheGapsUpToTheEnd) {
    // Gives the braced lists below a definite vector type to convert to.
    const auto list = [](std::vector<CaptionFrameRef> frames, double total) {
        return caption_frame_list(frames, total);
    };
    // With a total of 4, a blank covers 0 to 1, the frames last 1.0 and 0.5, and a blank fills 2.5
    // to 4, which is 1.5. The closing blank has no duration line: ffmpeg's concat reader honours
    // the last duration only when another entry follows.
    EXPECT_EQ(
        list({{"cap_0000.png", 1.0, 2.0}, {"cap_0001.png", 2.0, 2.5}}, 4),
        "ffconcat version 1.0\nfile 'cap_blank.png'\nduration 1.000\nfile 'cap_0000.png'\nduration 1.000\n"
        "file 'cap_0001.png'\nduration 0.500\nfile 'cap_blank.png'\nduration 1.500\nfile 'cap_blank.png'\n");
    // Here a gap lies between the frames too: from 1.2 to 3.0 makes a blank of 1.800, and from 3.4
    // to 5 one of 1.600.
    EXPECT_EQ(list({{"a.png", 0.5, 1.2}, {"b.png", 3.0, 3.4}}, 5),
              "ffconcat version 1.0\nfile 'cap_blank.png'\nduration 0.500\nfile 'a.png'\nduration 0.700\n"
              "file 'cap_blank.png'\nduration 1.800\nfile 'b.png'\nduration 0.400\nfile 'cap_blank.png'\n"
              "duration 1.600\nfile 'cap_blank.png'\n");
    // A frame without length shows for 0.02 s; overlapping frames each keep theirs; a tiny gap is none.
    EXPECT_EQ(list({{"a.png", 0, 0}, {"b.png", 0.0005, 2}, {"c.png", 1, 1.5}}, 2.0005),
              "ffconcat version 1.0\nfile 'a.png'\nduration 0.020\nfile 'b.png'\nduration 2.000\n"
              "file 'c.png'\nduration 0.500\nfile 'cap_blank.png'\n");
}

TEST(CaptionBurnArgs, SubtitlesStayAheadOfTheUploadAndPicturesAreReadSafely) {
    CaptionJob job = two_word_job("x.mp4");
    job.font_name = "DejaVu Sans";
    BurnInputs inputs{.source = "/c/x.mp4", .output = "/c/J/J.mp4", .encoder = tools::EncoderKind::Vaapi};
    const auto args = caption_burn_args(job, inputs);
    // Searches from the back because ffmpeg uses the last -vf given for an output. An earlier one
    // would be silently overridden, so subtitles and upload must share this one.
    const auto last_vf = std::find(args.rbegin(), args.rend(), "-vf");
    ASSERT_NE(last_vf, args.rend());
    // On a reverse iterator prev steps towards the end, so this is the value after "-vf". The
    // subtitles filter draws on frames in main memory and must come before hwupload. Both paths
    // are relative, so ffmpeg has to run in the job's folder.
    EXPECT_EQ(*std::prev(last_vf), "subtitles=subs.ass:fontsdir=.,format=nv12,hwupload");
    EXPECT_EQ(args.back(), "/c/J/J.mp4");
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 7),
              (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "info", "-nostats", "-progress",
                                        "pipe:1"}));

    // Without a font name there is no uploaded font to look for, and the filter loses its fontsdir
    // part.
    job.font_name.reset();
    inputs.encoder = tools::EncoderKind::Cpu;
    const auto plain = caption_burn_args(job, inputs);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "-vf"), 1);
    EXPECT_NE(std::find(plain.begin(), plain.end(), "subtitles=subs.ass"), plain.end());
    const auto copy = std::find(plain.begin(), plain.end(), "-c:a");
    ASSERT_NE(copy, plain.end());
    EXPECT_EQ(*std::next(copy), "copy");

    // A single picture is enough to switch from the subtitles filter to overlaying the picture
    // list.
    job.frames = {{"cap_0000.png", 0, 1}};
    inputs.width = 320;
    inputs.height = 240;
    const auto pictures = caption_burn_args(job, inputs);
    // With -safe 1 ffmpeg's concat reader refuses absolute paths and names with unusual
    // characters, so the list can only name plain relative files.
    const auto safe = std::find(pictures.begin(), pictures.end(), "-safe");
    ASSERT_NE(safe, pictures.end());
    EXPECT_EQ(*std::next(safe), "1");
    const auto graph = std::find(pictures.begin(), pictures.end(), "-filter_complex");
    ASSERT_NE(graph, pictures.end());
    // The picture list is the second input. Its pictures are scaled to the video's size first,
    // which is why the overlay can sit at 0:0 whatever size was uploaded.
    EXPECT_EQ(*std::next(graph),
              "[1:v]scale=320:240:flags=bilinear,format=rgba,setsar=1[ov];[0:v][ov]overlay=0:0[v]");
    // ffmpeg rejects a simple filter on a stream that comes out of a complex graph, so no -vf may
    // remain.
    EXPECT_EQ(std::find(pictures.begin(), pictures.end(), "-vf"), pictures.end());
}

TEST_F(CaptionBurnTest, PicturesShowEachInItsWindowAndGoAfterwards) {
    make_dark_clip(content() / "Curto" / "Curto.mp4", 4, 320, 240);
    const fs::path scratch = work();
    fs::create_directories(scratch);
    const std::string red = to_base64(make_picture(scratch, "red", 320, 240));
    const std::string blue = to_base64(make_picture(scratch, "blue", 320, 240));
    // The suffix @0.0 is ffmpeg's way to write an alpha of zero: the blank picture covers the
    // frame but lets the source show through.
    const std::string blank = to_base64(make_picture(scratch, "black@0.0", 320, 240));
    CaptionJob job = two_word_job("Curto/Curto.mp4");
    const std::string id = start({{"title", "Quadros"},
                                  {"job", records::write_json(job)},
                                  {"frames", Json::array({{{"base64", red}, {"start", 1.0}, {"end", 2.0}},
                                                          {{"base64", blue}, {"start", 2.0}, {"end", 2.5}}})},
                                  {"blank", blank}});
    const fs::path folder = folder_of(*item(id));
    // The command itself writes the pictures before it answers; the dispatcher hasn't started yet
    // at this point.
    EXPECT_TRUE(fs::exists(folder / "cap_0000.png"));
    EXPECT_TRUE(fs::exists(folder / "cap_blank.png"));
    start_dispatcher();
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << last_error();
    const fs::path output = content() / done.file_name.value_or("none");
    // Samples near the top left corner, away from any text. The source is grey 32, so a value
    // under 60 means no picture covers that spot, and over 200 means the red or blue one does.
    const auto pixel = [&](double t) { return qv::testing::frame_pixel_at(output, t, 8, 8); };
    EXPECT_LT(pixel(0.5).r, 60);
    EXPECT_GT(pixel(1.5).r, 200);
    EXPECT_LT(pixel(1.5).b, 60);
    EXPECT_GT(pixel(2.25).b, 200);
    EXPECT_LT(pixel(2.25).r, 60);
    // At 3.2 both windows are over, the last having ended at 2.5, so the source has to be visible
    // again up to the end.
    EXPECT_LT(pixel(3.2).r, 60);
    EXPECT_LT(pixel(3.2).b, 60);
    for (const char* name : {"cap_0000.png", "cap_0001.png", "cap_blank.png", "frames.txt", "subs.ass"})
        EXPECT_FALSE(fs::exists(folder / name)) << name;
}

TEST_F(CaptionBurnTest, ACancelMidBurnRemovesTheOutputAndKeepsTheFont) {
    // Ten seconds at full portrait size keep the encoder busy long enough for the cancel to land
    // while it still runs.
    make_dark_clip(content() / "Longo" / "Longo.mp4", 10, 1080, 1920);
    const std::string id = start({{"title", "Longo"},
                                  {"job", records::write_json(two_word_job("Longo/Longo.mp4"))},
                                  {"fontB64", to_base64(dejavu)},
                                  {"fontExt", "ttf"}});
    const fs::path folder = folder_of(*item(id));
    start_dispatcher();
    // Waits for an actual child process, so the stop request hits a running burn and not a job
    // that is still queued.
    ASSERT_TRUE(wait_until([&] { return running_child().has_value(); }, std::chrono::seconds(60)));
    // Copied now, because the dispatcher forgets the child once it ends, while the checks at the
    // bottom still need the number.
    const pid_t pid = *running_child();
    {
        // The dispatcher's thread shares `running`, so it is read only under its mutex. The scope
        // releases the lock before settled() waits; holding it longer could block the job from
        // finishing.
        std::lock_guard lock(library.running_mutex);
        ASSERT_TRUE(library.running.cancel);
        library.running.cancel->request_stop();
    }
    const auto done = settled(id);
    EXPECT_EQ(done.status, ItemStatus::Cancelled);
    EXPECT_FALSE(fs::exists(folder / "Longo.mp4"));
    EXPECT_FALSE(fs::exists(folder / "subs.ass"));
    EXPECT_TRUE(fs::exists(folder / "font.ttf"));
    EXPECT_TRUE(library::process_gone(pid));
    // Signal 0 sends nothing and only probes. The negative number addresses the process group
    // named after the child, so this expects no member of that group to be left.
    EXPECT_NE(::kill(-pid, 0), 0);
}

TEST_F(CaptionBurnTest, ASourceGoneByTheRunFailsTheJob) {
    make_dark_clip(content() / "Some" / "Some.mp4", 1, 160, 120);
    const std::string id =
        start({{"title", "Some"}, {"job", records::write_json(two_word_job("Some/Some.mp4"))}});
    // The source has to exist when the command is given, or the call would be refused. Removing it
    // before the dispatcher starts makes the run itself meet the missing file, without a race.
    fs::remove_all(content() / "Some");
    start_dispatcher();
    const auto done = settled(id);
    EXPECT_EQ(done.status, ItemStatus::Error);
    EXPECT_NE(last_error().find("Fonte da legenda não encontrada"), std::string::npos) << last_error();
}

// Tests of the command alone: the dispatcher isn't started, so items stay queued, the stored job
// can be inspected undisturbed, and the source is never opened as a video.
class StartCaptionTest : public CaptionBurnTest {
  protected:
    StartCaptionTest() {
        fs::create_directories(content() / "V");
        qv::testing::write_test_file(content() / "V" / "V.mp4", "not even a video: any entry passes");
    }

    // The keys in `extra` are laid over the defaults, so a test can replace the title or add
    // uploads and leave the rest valid.
    Json payload(Json extra = Json::object(), CaptionJob job = two_word_job("V/V.mp4")) {
        Json out = {{"title", "Minha legenda"}, {"job", records::write_json(job)}};
        for (auto& [key, value] : extra.items()) out[key] = value;
        return out;
    }

    // A missing item or job turns into an empty job, so a comparison fails with a message instead
    // of the test throwing.
    CaptionJob job_of(const std::string& id) {
        return item(id).value_or(library::LibraryItem{}).caption_job.value_or(CaptionJob{});
    }

    std::vector<std::string> content_entries() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(content()))
            names.push_back(entry.path().filename().string());
        // A directory iterator has no defined order, so the names are sorted to make them
        // comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(StartCaptionTest, RefusalsComeInOrderAndCreateNothing) {
    CaptionJob empty = two_word_job("V/V.mp4");
    empty.segments.clear();
    CaptionJob blank_source = two_word_job("  ");
    CaptionJob missing = two_word_job(" Nada/Nada.mp4 ");
    CaptionJob climbing = two_word_job("../fora.mp4");
    CaptionJob bad_frame = two_word_job("V/V.mp4");
    bad_frame.frames = {{"../../segredo.png", 0, 1}};
    struct Case {
        Json args;
        std::string text;
    };
    // The first case breaks two rules, a blank title and no segments, and must report the title,
    // which pins the order. The others break one rule each. The missing source is quoted without
    // the blanks it was sent with.
    const std::vector<Case> cases{
        {payload({{"title", " \t"}}, empty), "Título vazio"},
        {payload({}, blank_source), "Fonte da legenda vazia"},
        {payload({}, empty), "Transcrição vazia"},
        {payload({}, missing), "Fonte não encontrada: Nada/Nada.mp4"},
        {payload({}, climbing), "Caminho fora da biblioteca: ../fora.mp4"},
        {payload({}, bad_frame), "Nome de imagem da legenda inválido: ../../segredo.png"},
    };
    for (const Case& c : cases) {
        auto answer = call(c.args);
        ASSERT_FALSE(answer) << c.text;
        EXPECT_EQ(answer.error_text(), c.text);
    }
    // A job without its required fields fails while the arguments are read, and the message names
    // the command.
    auto malformed = call({{"title", "T"}, {"job", {{"sourceRel", "V/V.mp4"}}}});
    ASSERT_FALSE(malformed);
    EXPECT_NE(malformed.error_text().find("start_caption"), std::string::npos) << malformed.error_text();
    // The fixture's own "V" is the only entry left, so a refusal must come before any folder is
    // made.
    EXPECT_EQ(content_entries(), (std::vector<std::string>{"V"}));
    EXPECT_TRUE(library.snapshot_items().empty());
}

TEST_F(StartCaptionTest, FoldersAndTitles) {
    // No character of "***" is fit for a folder name, so the folder falls back to "video" while
    // the title stays as typed. The second such title then moves on to "video (2)".
    const std::string first = start(payload({{"title", "***"}}));
    EXPECT_EQ(item(first)->file_name, "video/video.mp4");
    EXPECT_EQ(item(first)->title, "***");
    const std::string second = start(payload({{"title", "?"}}));
    EXPECT_EQ(item(second)->file_name, "video (2)/video (2).mp4");

    // Folders and titles are numbered apart. The bare folder on disk pushes the first job to "Clip
    // (2)" though its title is still free; the second finds title and folder both taken and gets
    // "Clip (2)" in "Clip (3)".
    fs::create_directories(content() / "Clip");
    const std::string a = start(payload({{"title", "Clip"}}));
    const std::string b = start(payload({{"title", " Clip "}}));
    EXPECT_EQ(item(a)->title, "Clip");
    EXPECT_EQ(item(a)->file_name, "Clip (2)/Clip (2).mp4");
    EXPECT_EQ(item(b)->title, "Clip (2)");
    EXPECT_EQ(item(b)->file_name, "Clip (3)/Clip (3).mp4");

    const auto queued = *item(b);
    EXPECT_EQ(queued.type, library::ItemType::Edit);
    EXPECT_EQ(queued.status, ItemStatus::Queued);
    EXPECT_FALSE(queued.editor_job || queued.merge_segments || queued.thumbnail_file ||
                 queued.duration_seconds);
    const auto changed = events_named("library://changed");
    ASSERT_FALSE(changed.empty());
    // The event carries a list of items, and the newest one comes first.
    EXPECT_EQ(changed.back().payload.at(0).at("id"), b);
}

TEST_F(StartCaptionTest, CallsAtOnceNeverShareAFolder) {
    constexpr int kCalls = 6;
    // Sized once and never resized, since the replies hold references to its elements.
    std::vector<std::promise<Result<Json>>> answers(kCalls);
    // All six commands are sent before any answer is awaited, so they can overlap while they
    // choose folder and title.
    for (auto& answer : answers) {
        Invocation invocation{"start_caption", payload({{"title", "Junto"}}), "main",
                              Reply([&answer](Result<Json> r) { answer.set_value(std::move(r)); })};
        ASSERT_TRUE(commands.handle_invoke(std::move(invocation)));
    }
    std::set<std::string> files, titles;
    for (auto& answer : answers) {
        auto id = answer.get_future().get();
        ASSERT_TRUE(id) << id.error_text();
        files.insert(item(id->get<std::string>())->file_name.value_or(""));
        titles.insert(item(id->get<std::string>())->title);
    }
    EXPECT_EQ(files.size(), static_cast<std::size_t>(kCalls));
    EXPECT_EQ(titles.size(), static_cast<std::size_t>(kCalls));
    // One of the calls must still get the plain name; the numbering starts only with the second.
    EXPECT_TRUE(files.contains("Junto/Junto.mp4"));
}

TEST_F(StartCaptionTest, TheUploadedFont) {
    const std::string font = to_base64(dejavu);
    CaptionJob named = two_word_job("V/V.mp4");
    named.font_name = "Antiga";
    const std::string png = to_base64(make_picture(work(), "red", 4, 4));
    // Dropping a byte changes the length so that the base64 text ends in padding, which the next
    // line confirms. Cutting it off then leaves otherwise good data that a strict decoder must
    // refuse.
    std::string unpadded = to_base64(dejavu.substr(1));
    ASSERT_EQ(unpadded.back(), '=');
    unpadded.erase(unpadded.find('='));
    struct Case {
        const char* what;
        Json extra;
        const char* file;  // nullptr: no font written
        std::optional<std::string> font_name;
    };
    // A font that is turned away leaves no file, and the job keeps its own "Antiga" even when a
    // new name was sent along. One that is stored replaces the name with the trimmed one given or
    // the one in the file; the picture has neither, so the name is cleared.
    const std::vector<Case> cases{
        {".TTF", {{"fontB64", font}, {"fontExt", ".TTF"}}, "font.ttf", "DejaVu Sans"},
        {"a name given",
         {{"fontB64", font}, {"fontExt", "otf"}, {"fontName", " Minha "}},
         "font.otf",
         "Minha"},
        {"three dots", {{"fontB64", font}, {"fontExt", "..."}}, nullptr, "Antiga"},
        {"a path as extension", {{"fontB64", font}, {"fontExt", "x/../../y"}}, nullptr, "Antiga"},
        {"too long an extension", {{"fontB64", font}, {"fontExt", "abcdefghijk"}}, nullptr, "Antiga"},
        {"padding missing", {{"fontB64", unpadded}, {"fontExt", "ttf"}}, nullptr, "Antiga"},
        {"no extension", {{"fontB64", font}, {"fontName", "Nova"}}, nullptr, "Antiga"},
        {"a picture with blanks as name",
         {{"fontB64", png}, {"fontExt", "ttf"}, {"fontName", "  "}},
         "font.ttf",
         std::nullopt},
    };
    // The shared title gives every case a numbered folder of its own, so the listing holds only
    // what that case wrote.
    for (const Case& c : cases) {
        const std::string id = start(payload(c.extra, named));
        const fs::path folder = folder_of(*item(id));
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path().filename().string());
        if (c.file)
            EXPECT_EQ(files, (std::vector<std::string>{c.file})) << c.what;
        else
            EXPECT_TRUE(files.empty()) << c.what;
        EXPECT_EQ(job_of(id).font_name, c.font_name) << c.what;
    }
}

TEST_F(StartCaptionTest, ThePicturesThatCameAlong) {
    const std::string red = to_base64(make_picture(work(), "red", 4, 4));
    CaptionJob carried = two_word_job(" V/V.mp4 ");
    carried.frames = {{"old.png", 0, 1}};
    // The middle entry isn't base64 and is left out, but the numbering follows the position in the
    // list: the third picture becomes cap_0002.png. Blanks and line breaks around valid data are
    // accepted.
    const Json three = Json::array({{{"base64", red}, {"start", 0}, {"end", 1}},
                                    {{"base64", "não é base64"}, {"start", 1}, {"end", 2}},
                                    {{"base64", " " + red + "\n"}, {"start", 2}, {"end", 3}}});
    const std::string id = start(payload({{"frames", three}}, carried));
    const fs::path folder = folder_of(*item(id));
    EXPECT_TRUE(fs::exists(folder / "cap_0000.png"));
    EXPECT_FALSE(fs::exists(folder / "cap_0001.png"));
    EXPECT_TRUE(fs::exists(folder / "cap_0002.png"));
    EXPECT_EQ(job_of(id).frames,
              (std::vector<CaptionFrameRef>{{"cap_0000.png", 0, 1}, {"cap_0002.png", 2, 3}}));
    EXPECT_EQ(job_of(id).source_rel, " V/V.mp4 ");

    // An empty list counts as given: it replaces the carried frames with none, and the blank
    // picture is still written.
    const std::string cleared = start(payload({{"frames", Json::array()}, {"blank", red}}, carried));
    EXPECT_TRUE(job_of(cleared).frames.empty());
    EXPECT_TRUE(fs::exists(folder_of(*item(cleared)) / "cap_blank.png"));

    // Without a "frames" key the carried frames stay, and the blank picture is ignored, so the
    // folder remains empty.
    const std::string kept = start(payload({{"blank", red}}, carried));
    EXPECT_EQ(job_of(kept).frames, carried.frames);
    EXPECT_TRUE(fs::is_empty(folder_of(*item(kept))));
}

}  // namespace
}  // namespace qv::caption_burn
