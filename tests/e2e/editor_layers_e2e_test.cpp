// Media layers in the real program: in the editor's "Mídias" tab a picked PNG, a picked GIF and a
// text are placed at three times, staged at "Renderizar" and drawn by ffmpeg into the finished mp4,
// each in its box and only in its own window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/base64.h"
#include "base/decimal.h"
#include "e2e/app_fixture.h"
#include "support/media_clips.h"

namespace qv::e2e {
namespace {

constexpr int kW = 108;  // frames are read at a tenth of the 1080 × 1920 output
constexpr int kH = 192;

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The frame at `seconds` as kW × kH RGB bytes.
std::string frame_at(const fs::path& video, double seconds) {
    return qv::testing::run_system_ffmpeg(
        {"-v", "error", "-ss", fixed_decimals(seconds, 3), "-i", video.string(), "-frames:v", "1", "-vf",
         "scale=108:192:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
}

qv::testing::Rgb pixel(const std::string& frame, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 3;
    if (frame.size() < i + 3) return {-1, -1, -1};
    return {static_cast<unsigned char>(frame[i]), static_cast<unsigned char>(frame[i + 1]),
            static_cast<unsigned char>(frame[i + 2])};
}

// The brightest grey level inside a box of the frame.
int brightest(const std::string& frame, int x0, int y0, int x1, int y1) {
    int best = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = pixel(frame, x, y);
            best = std::max(best, std::min({p.r, p.g, p.b}));
        }
    return best;
}

// A script that hands a file to the tab's picture input, as the file chooser does.
const char* const kPick = R"JS(
    const [name, type, data] = arguments;
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const input = document.querySelector('[data-testid=assets-file]');
    if (!input) return false;
    const files = new DataTransfer();
    files.items.add(new File([bytes], name, {type}));
    input.files = files.files;
    input.dispatchEvent(new Event('change', {bubbles: true}));
    return true;)JS";

std::string seek_to(double seconds) {
    const std::string t = fixed_decimals(seconds, 3);
    return "const v = document.querySelector('[data-testid=editor-video]');"
           "if (Math.abs(v.currentTime - " +
           t + ") > 0.01) { v.currentTime = " + t +
           "; return false; }"
           "return !v.seeking;";
}

TEST_F(AppTest, APictureAGifAndATextLayerAreDrawnIntoTheRenderInTheirWindows) {
    const fs::path work = home / "media";
    fs::create_directories(work);
    fs::create_directories(data_root() / "content" / "job-1");
    const fs::path source = data_root() / "content" / "job-1" / "video.mp4";
    qv::testing::make_test_clip(source, {.seconds = 3, .pattern = "color=c=black"});
    qv::testing::run_system_ffmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=100x100",
                                    "-frames:v", "1", (work / "logo.png").string()});
    qv::testing::run_system_ffmpeg(
        {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=green:s=100x100:r=10:d=0.5", "-f", "lavfi", "-i",
         "color=c=blue:s=100x100:r=10:d=0.5", "-filter_complex",
         "[0][1]concat=n=2:v=1,split[a][b];[a]palettegen=reserve_transparent=0[p];[b][p]paletteuse", "-loop",
         "0", (work / "dance.gif").string()});
    std::ofstream(data_root() / "content" / "library.json")
        << R"([{"id":"done","title":"Partida","fileName":"job-1/video.mp4","type":"download",)"
        << R"("status":"complete","date":"2026-05-14T12:00:00+00:00","durationSeconds":3.0,)"
        << R"("width":320,"height":240}])";
    install_stand_in_tools();
    std::ofstream(data_root() / "config.json") << R"({"encoder":"cpu"})";
    start();

    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-card-id=\"done\"] [data-action=edit]", "[data-testid=adjust-step]"), 20000));
    ASSERT_TRUE(session->wait_until(
        "const v = document.querySelector('[data-testid=adjust-video]'); return !!v && v.readyState >= 1",
        20000));
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=adjust-continue]", "[data-testid=editor-screen]"), 10000));
    // Software video decoding on a loaded machine can take its time to show the first frame.
    ASSERT_TRUE(session->wait_until(
        "const v = document.querySelector('[data-testid=editor-video]'); return !!v && v.readyState >= 2 &&"
        " document.querySelectorAll('[data-testid=scene-card]').length === 1",
        60000));
    // The media tab, then a picture at 0 s, a GIF at 1 s and a text at 2 s (each 0.5 s long in 3 s).
    ASSERT_TRUE(session->wait_until(
        "const tab = [...document.querySelectorAll('.editor-tabs .segment')].find((b) => b.textContent === "
        "'Mídias'); tab?.click(); return !!document.querySelector('[data-testid=assets-panel]')",
        10000));
    const auto pick = [&](const char* name, const char* type, const fs::path& file, std::size_t count) {
        ASSERT_EQ(session->execute(kPick, Json::array({name, type, base64_encode(file_text(file))})).value,
                  true);
        ASSERT_TRUE(
            session->wait_until("return document.querySelectorAll('[data-testid=layer-card]').length === " +
                                    std::to_string(count),
                                10000));
    };
    pick("logo.png", "image/png", work / "logo.png", 1);
    ASSERT_TRUE(session->wait_until(seek_to(1.0), 10000));
    pick("dance.gif", "image/gif", work / "dance.gif", 2);
    // The GIF worker has decoded it: the preview draws its frame at the playhead.
    ASSERT_TRUE(session->wait_until(
        "const c = document.querySelector('[data-testid=gif-frames]'); return !!c && c.width === 100",
        10000));
    ASSERT_TRUE(session->wait_until(seek_to(2.0), 10000));
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=assets-add]", "[data-testid=chooser-text]"), 10000));
    session->execute("document.querySelector('[data-testid=chooser-text]').click(); return true");
    ASSERT_TRUE(session->wait_until(
        "return document.querySelectorAll('[data-testid=layer-card]').length === 3", 10000));
    // The text shows over the preview at the playhead.
    ASSERT_TRUE(
        session->wait_until("const img = document.querySelector('[data-testid=editor-layer] img'); return "
                            "!!img && img.complete &&"
                            " img.naturalWidth > 0",
                            10000));
    screenshot("editor-layers-1-media-tab");

    const auto submit_error = submit_editor(20000);
    ASSERT_FALSE(submit_error) << *submit_error;
    const Json job = stored_item_besides("done");
    ASSERT_TRUE(job.is_object()) << "no edit item was stored";
    const Json& assets = job["editorJob"]["assets"];
    ASSERT_EQ(assets.size(), 3u) << job.dump();
    EXPECT_EQ(assets[0]["kind"], "image");
    EXPECT_EQ(assets[1]["kind"], "gif");
    EXPECT_EQ(assets[2]["kind"], "text");
    EXPECT_EQ(fs::path(assets[1]["ephemeralPath"].get<std::string>()).extension(), ".gif") << assets.dump();

    const std::string edited =
        "return window.core.invoke('get_library', {}).then((items) => items.find((i) => i.id !== 'done'))";
    ASSERT_TRUE(session->wait_until(edited + ".then((i) => !!i && ['complete', 'error'].includes(i.status))",
                                    180000));
    const Json item = session->execute(edited).value;
    ASSERT_EQ(item["status"], "complete") << item.dump();
    const Json info = session
                          ->execute("return window.core.invoke('get_item_file_info', {id: arguments[0]})",
                                    Json::array({item["id"]}))
                          .value;
    fs::path file = info["path"].get<std::string>();
    if (fs::is_directory(file))
        for (const auto& entry : fs::directory_iterator(file))
            if (entry.path().extension() == ".mp4") file = entry.path();
    ASSERT_EQ(file.extension(), ".mp4") << info.dump();
    screenshot("editor-layers-2-done");

    // The picture's box: x 0.35..0.65, y 0.35..0.519 (0.3 wide, square on the 9:16 frame).
    const int cx = 54, cy = 83;
    const auto red = pixel(frame_at(file, 0.25), cx, cy);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 60);
    EXPECT_LT(red.b, 60);
    const auto gif = pixel(frame_at(file, 1.2), cx, cy);
    EXPECT_LT(gif.r, 60);
    EXPECT_GT(std::max(gif.g, gif.b), 100) << gif.r << "," << gif.g << "," << gif.b;
    const std::string text = frame_at(file, 2.25);
    const auto gone = pixel(text, cx, cy);
    EXPECT_LT(std::max({gone.r, gone.g, gone.b}), 40);
    // The text's box: y 0.45..0.55; white letters inside it, nothing above it.
    EXPECT_GT(brightest(text, 11, 86, 97, 106), 180);
    EXPECT_LT(brightest(text, 0, 0, kW, 80), 40);
    EXPECT_LT(brightest(frame_at(file, 0.25), 11, 86, 97, 106), 40) << "the text is drawn outside its window";
}

}  // namespace
}  // namespace qv::e2e
