// Caption jobs queued with "start_caption" and burned by the real job dispatcher with Debian's ffmpeg
// (and its libass) on short dark lavfi sources; DejaVu Sans of fonts-dejavu-core as the uploaded font.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <future>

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

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A dark clip with a tone.
void make_dark_clip(const fs::path& file, double seconds, int width, int height) {
    const std::string length = fixed_decimals(seconds, 3);
    fs::create_directories(file.parent_path());
    run_system_ffmpeg(
        {"-y",
         "-hide_banner",
         "-loglevel",
         "error",
         "-f",
         "lavfi",
         "-i",
         "color=c=0x202020:s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=25:d=" + length,
         "-f",
         "lavfi",
         "-i",
         "sine=frequency=440:duration=" + length,
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-pix_fmt",
         "yuv420p",
         "-c:a",
         "aac",
         "-shortest",
         file.string()});
}

// A solid picture (rgba; alpha 0 for a transparent one).
std::string make_picture(const fs::path& folder, const std::string& colour, int width, int height) {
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
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) +
               (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

Picture frame_band(const fs::path& video, double seconds, int width, int top, int rows) {
    Picture picture{width, rows, {}};
    picture.rgb = run_system_ffmpeg(
        {"-hide_banner", "-loglevel", "error", "-ss", fixed_decimals(seconds, 3), "-i", video.string(),
         "-frames:v", "1", "-vf",
         "crop=" + std::to_string(width) + ":" + std::to_string(rows) + ":0:" + std::to_string(top), "-f",
         "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    EXPECT_EQ(picture.rgb.size(), static_cast<std::size_t>(width) * rows * 3);
    return picture;
}

enum class Tone { Other, White, Green, Red };

Tone tone_of(const unsigned char* p) {
    const int r = p[0], g = p[1], b = p[2];
    if (r > 200 && g > 200 && b > 200) return Tone::White;
    if (g > 180 && r < 90 && b < 90) return Tone::Green;
    if (r > 180 && g < 90 && b < 90) return Tone::Red;
    return Tone::Other;
}

struct Extent {
    int count = 0;
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    double centre_x() const { return (left + right) / 2.0; }
    double centre_y() const { return (top + bottom) / 2.0; }
};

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
    CaptionSegment segment{1.0, 3.5, "Olá mundo", {{1.0, 1.6, "Olá"}, {2.5, 3.5, "mundo"}}};
    job.segments.push_back(segment);
    job.style.font_family = "DejaVu Sans";
    job.style.font_size = 96;
    job.style.base_color = "#ffffff";
    job.style.highlight_color = "#00ff00";
    job.highlight = true;
    job.words_per_chunk = 1;
    return job;
}

double duration_of(const Json& report) {
    return parse_decimal(report.at("format").at("duration").get<std::string>()).value_or(-1);
}

class CaptionBurnTest : public library::JobTest {
  protected:
    Dispatcher commands{states, caption_burn_commands()};
    std::string dejavu = qv::testing::read_test_file(kDejaVu);

    CaptionBurnTest() { library::edit_job_runners().caption = run_caption_job; }
    ~CaptionBurnTest() override {
        stop_dispatcher();
        library::edit_job_runners().caption = nullptr;
    }

    Result<Json> call(Json payload) {
        std::promise<Result<Json>> answered;
        auto future = answered.get_future();
        Invocation invocation{"start_caption", std::move(payload), "main",
                              Reply([&](Result<Json> r) { answered.set_value(std::move(r)); })};
        EXPECT_TRUE(commands.handle_invoke(std::move(invocation)));
        return future.get();
    }

    std::string start(Json payload) {
        auto answer = call(std::move(payload));
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? answer->get<std::string>() : std::string();
    }

    library::LibraryItem settled(const std::string& id) {
        EXPECT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }, std::chrono::seconds(120)));
        return item(id).value_or(library::LibraryItem{});
    }

    std::string last_error() {
        const auto errors = events_named("library://error");
        return errors.empty() ? std::string() : errors.back().payload.dump();
    }

    fs::path folder_of(const library::LibraryItem& queued) {
        const std::string name = queued.file_name.value_or("none");
        return content() / name.substr(0, name.find('/'));
    }
};

TEST_F(CaptionBurnTest, TheUploadedFontBurnsEachWordHighlightedInItsTime) {
    make_dark_clip(content() / "Fonte" / "Fonte.mp4", 10, 1080, 1920);
    const fs::path source = content() / "Fonte" / "Fonte.mp4";
    const std::string id = start({{"title", "Legendado"},
                                  {"job", records::write_json(two_word_job(" Fonte/Fonte.mp4 "))},
                                  {"fontB64", to_base64(dejavu)},
                                  {"fontExt", ".TTF"}});
    const auto queued = item(id);
    ASSERT_TRUE(queued && queued->caption_job);
    EXPECT_EQ(queued->caption_job->font_name, "DejaVu Sans");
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
    const auto count_near_centre = [&](double t, Tone tone) {
        const Picture band = frame_band(output, t, 1080, band_top, 200);
        return extent_of(band, tone, 340, 740).count;
    };
    EXPECT_GT(count_near_centre(1.3, Tone::Green), 800);
    EXPECT_LT(count_near_centre(1.3, Tone::White), 50);
    EXPECT_GT(count_near_centre(1.75, Tone::White), 800);
    EXPECT_LT(count_near_centre(1.75, Tone::Green), 50);
    EXPECT_GT(count_near_centre(3.0, Tone::Green), 800);
    // Away from the chunk the picture is the source's.
    for (double t : {1.3, 3.0}) {
        const Picture burned = frame_band(output, t, 1080, 200, 4);
        const Picture plain = frame_band(source, t, 1080, 200, 4);
        for (int x = 0; x < 1080; x += 97)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(burned.at(x, 2)[c], plain.at(x, 2)[c], 6);
    }

    EXPECT_TRUE(fs::exists(folder / "font.ttf"));
    EXPECT_FALSE(fs::exists(folder / "subs.ass"));
    EXPECT_FALSE(fs::exists(folder / "frames.txt"));
}

// libass itself, through ffmpeg's subtitles filter, on the script of a two-word chunk with boxes.
TEST(CaptionBurnFrames, HighlightBoxesSitOnTheWordsLibassDraws) {
    qv::testing::TempDir dir;
    const std::string dejavu = qv::testing::read_test_file(kDejaVu);
    qv::testing::write_test_file(dir / "font.ttf", dejavu);
    CaptionJob job = two_word_job("x.mp4");
    job.segments[0].words = {{1.0, 2.0, "Olá"}, {2.0, 3.0, "mundo"}, {3.0, 4.0, "ação!"}};
    job.words_per_chunk = 3;
    job.font_name = "DejaVu Sans";
    job.style.highlight_box_color = "#ff0000";
    job.style.font_weight = 400;
    qv::testing::write_test_file(dir / "subs.ass",
                                 write_caption_ass(job, 1080, 1920, std::string_view(dejavu)));
    const fs::path video = dir / "burned.mp4";
    run_system_ffmpeg({"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                       "color=c=0x202020:s=1080x1920:r=10:d=5", "-vf",
                       "subtitles=" + (dir / "subs.ass").string() + ":fontsdir=" + dir.path().string(),
                       "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv444p",
                       video.string()});
    for (int k = 0; k < 3; ++k) {
        const Picture band = frame_band(video, 1.5 + k, 1080, 1632 - 150, 300);
        const Extent box = extent_of(band, Tone::Red);
        const Extent lit = extent_of(band, Tone::Green);
        ASSERT_GT(box.count, 1000) << "word " << k;
        ASSERT_GT(lit.count, 500) << "word " << k;
        EXPECT_NEAR(lit.centre_x(), box.centre_x(), 3) << "word " << k;
        // The other words are plain and lie outside this word's box.
        const Extent plain = extent_of(band, Tone::White);
        EXPECT_GT(plain.count, 500) << "word " << k;
        EXPECT_TRUE(plain.right < box.left || plain.left > box.right || k == 1) << "word " << k;
        EXPECT_EQ(extent_of(band, Tone::Green, 0, box.left).count, 0) << "word " << k;
        EXPECT_EQ(extent_of(band, Tone::Green, box.right + 1).count, 0) << "word " << k;
    }
}

}  // namespace
}  // namespace qv::caption_burn
