// An edit queued with a caption recipe in the real program: the main window's caption worker draws the
// frames and attaches them (nothing else attaches here: a second attach would replace the first), the
// dispatcher renders, and the finished mp4 holds the caption where and when the recipe put it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/app_fixture.h"
#include "support/media_clips.h"

namespace qv::e2e {
namespace {

using qv::testing::frame_rgb24_at;

// A 3 s dark blue clip with a tone: nothing red in it until the captions come.
void make_blue_clip(const fs::path& file) {
    fs::create_directories(file.parent_path());
    qv::testing::make_test_clip(file,
                                {.seconds = 3, .width = 640, .height = 360, .pattern = "color=c=0x0000c0"});
}

struct Pixels {
    int red = 0;       // the spoken word's box
    int white = 0;     // the words
    double red_x = 0;  // centre of the red pixels, as fractions of the frame
    double red_y = 0;
};

// Counts the caption colours of the frame at `seconds`, read at 160×90.
Pixels caption_pixels(const fs::path& video, double seconds) {
    constexpr int kW = 160, kH = 90;
    const std::string raw = frame_rgb24_at(video, seconds, kW, kH);
    Pixels seen;
    if (raw.size() < static_cast<std::size_t>(kW * kH * 3)) return seen;
    double xs = 0, ys = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const auto at = static_cast<std::size_t>(y * kW + x) * 3;
            const int r = static_cast<unsigned char>(raw[at]), g = static_cast<unsigned char>(raw[at + 1]),
                      b = static_cast<unsigned char>(raw[at + 2]);
            if (r > 180 && g < 90 && b < 90) {
                ++seen.red;
                xs += x;
                ys += y;
            }
            if (r > 200 && g > 200 && b > 200) ++seen.white;
        }
    if (seen.red > 0) {
        seen.red_x = xs / seen.red / kW;
        seen.red_y = ys / seen.red / kH;
    }
    return seen;
}

// Three words, the spoken one on an opaque red box, held at the upper third of the frame. The words
// end at 1.8 s; with the 0.3 s hold nothing shows from 2.1 s on.
const char* kQueue = R"JS(
const heard = window.__heard = {id: null, statuses: []};
window.core.listen('library://changed', (items) => {
  const item = items.find((i) => i.id === heard.id);
  if (item && heard.statuses[heard.statuses.length - 1] !== item.status) heard.statuses.push(item.status);
});
const words = [{text: 'um', start: 0.2, end: 0.6}, {text: 'dois', start: 0.6, end: 1.2}, {text: 'três', start: 1.2, end: 1.8}];
const captionRecipe = {
  recipe: {
    segments: [{start: 0.2, end: 1.8, text: 'um dois três', words}],
    style: {fontFamily: "'DejaVu Sans'", fontSize: 320, fontWeight: 700, baseColor: '#ffffff',
            highlightColor: '#ffffff', highlightBoxColor: '#ff0000', highlightBoxOpacity: 1,
            highlightBoxPad: 12, highlightBoxRadius: 0},
    keyframes: [{time: 0, x: 0.5, y: 0.3}], wordsPerChunk: 3, maxLines: 1, highlight: true},
  width: 640, height: 360};
const region = {x: 0, y: 0, width: 1, height: 1};
return window.core.invoke('start_editor', {
    title: 'Corte com legenda', sourceRel: 'src/blue.mp4', preserveOriginal: true, captionRecipe,
    keyframes: [{startSeconds: 0, endSeconds: 3, rows: [{regions: [region]}]}]})
  .then((id) => { heard.id = id; return id; })
  .catch((e) => 'rejected: ' + e);)JS";

TEST_F(AppTest, TheCaptionWorkerDrawsAndAttachesAQueuedEditsCaptionsIntoTheRender) {
    make_blue_clip(data_root() / "content" / "src" / "blue.mp4");
    prepare_ready_home();
    start();
    // The library is shown, so its caption worker runs.
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('.videos-grid')", 20000));

    const auto queued = session->execute(kQueue).value;
    ASSERT_TRUE(queued.is_string() && queued.get<std::string>().rfind("rejected", 0) != 0) << queued.dump();
    ASSERT_TRUE(
        session->wait_until("const s = window.__heard.statuses;"
                            "return ['complete', 'error', 'cancelled'].includes(s[s.length - 1]);",
                            180000));
    screenshot("caption-worker-1-rendered");
    const auto heard = session->execute("return window.__heard").value;
    ASSERT_EQ(heard["statuses"].back(), "complete") << heard.dump();

    const auto items = session->execute("return window.core.invoke('get_library', {})").value;
    Json item;
    for (const auto& entry : items)
        if (entry["id"] == queued) item = entry;
    ASSERT_TRUE(item.is_object()) << items.dump();
    // The worker's frames are on the item: one per spoken word, the pending flag cleared.
    EXPECT_EQ(item["editorJob"]["captionPending"], false) << item.dump();
    EXPECT_EQ(item["editorJob"]["captionFrames"].size(), 3u) << item.dump();
    EXPECT_EQ(item["width"], 640);
    EXPECT_EQ(item["height"], 360);
    const fs::path output = data_root() / "content" / item["fileName"].get<std::string>();
    ASSERT_TRUE(fs::exists(output)) << output;

    // While "dois" is spoken: the red box sits in the middle across, in the upper third, with the
    // white words beside it.
    const Pixels spoken = caption_pixels(output, 0.9);
    EXPECT_GT(spoken.red, 60) << "no caption box in the render";
    EXPECT_NEAR(spoken.red_x, 0.5, 0.08);
    EXPECT_NEAR(spoken.red_y, 0.3, 0.08);
    EXPECT_GT(spoken.white, 40);
    // While "três" is spoken the box has moved to the right-hand word.
    const Pixels last = caption_pixels(output, 1.5);
    EXPECT_GT(last.red, 60);
    EXPECT_GT(last.red_x, spoken.red_x + 0.1);
    // Before the first word and after the hold the frame is the clip alone.
    for (double seconds : {0.05, 2.5}) {
        const Pixels bare = caption_pixels(output, seconds);
        EXPECT_EQ(bare.red, 0) << seconds;
        EXPECT_EQ(bare.white, 0) << seconds;
    }
}

}  // namespace
}  // namespace qv::e2e
