// Caption and chat-box frames drawn by the real web view: the page rasterises them and the PNGs decode
// with the drawn colours where they belong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/app_fixture.h"

namespace qv::e2e {
namespace {

// Draws both kinds of frames and samples the first caption frame and the chat box. (An edit that waits
// for captions gets them from the main window's caption worker, whose own tests cover the attach.)
const char* kDraw = R"JS(return (async () => {
const r = await window.__qvRasterisers();
const words = [{text: 'um', start: 0, end: 0.5}, {text: 'dois', start: 0.5, end: 1}, {text: 'três', start: 1, end: 1.8}];
const recipe = {
  segments: [{start: 0, end: 1.8, text: 'um dois três', words}],
  style: {fontFamily: "'DejaVu Sans'", fontSize: 96, fontWeight: 700, baseColor: '#ffffff',
          highlightColor: '#ffffff', highlightBoxColor: '#ff0000', highlightBoxOpacity: 1,
          highlightBoxPad: 12, highlightBoxRadius: 0},
  keyframes: [], wordsPerChunk: 3, maxLines: 1, highlight: true};
const captions = await r.rasterizeCaptionFrames(recipe, 1080, 1920);
const decode = (base64) => new Promise((resolve, reject) => {
  const image = new Image();
  image.onload = () => {
    const canvas = document.createElement('canvas');
    canvas.width = image.width; canvas.height = image.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(image, 0, 0);
    resolve({w: image.width, h: image.height, data: ctx.getImageData(0, 0, image.width, image.height).data});
  };
  image.onerror = () => reject('undecodable PNG');
  image.src = 'data:image/png;base64,' + base64;
});
const first = await decode(captions.frames[0].base64);
let red = 0, redY = 0, redX = 0;
for (let i = 0; i < first.data.length; i += 4)
  if (first.data[i] > 200 && first.data[i + 1] < 60 && first.data[i + 2] < 60 && first.data[i + 3] > 200) {
    red++; redY += Math.floor(i / 4 / first.w); redX += (i / 4) % first.w;
  }
const blank = await decode(captions.blank);

const box = {...r.defaultChatBox('b1', 'Chat', 2), bgColor: '#0000ff', bgOpacity: 1, y: 0.05, height: 0.3};
const records = [{kind: 'msg', t: 0.1, platform: 'twitch', id: 'a', nick: 'ana', name: 'Ana', color: '#1e90ff',
                  text: 'olá', parts: [{type: 'text', content: 'olá'}]}];
const chat = await r.rasterizeChatBoxes([box], records, 1080, 1920, {loadImage: async () => ''});

return {frames: captions.frames.length, w: first.w, h: first.h, red, redY: red ? redY / red : 0, redX: red ? redX / red : 0,
        corner: first.data[3], blank: [blank.w, blank.h, blank.data.some((v, i) => i % 4 === 3 && v !== 0)],
        chat: chat.map((c) => ({x: c.x, y: c.y, width: c.width, height: c.height, blur: c.blur}))};
})().catch((e) => 'failed: ' + e);
)JS";

TEST_F(AppTest, TheWebViewDrawsCaptionAndChatFrames) {
    start();
    ASSERT_TRUE(session->wait_until("return typeof window.__qvRasterisers === 'function'", 10000));

    const Json drawn = session->execute(kDraw).value;
    ASSERT_TRUE(drawn.is_object()) << drawn.dump();
    // Three highlighted words: three frames, each 1080×1920, the box red behind the word low on the
    // frame, transparent corners; the blank is transparent and of the same size.
    EXPECT_EQ(drawn["frames"], 3);
    EXPECT_EQ(drawn["w"], 1080);
    EXPECT_EQ(drawn["h"], 1920);
    EXPECT_GT(drawn["red"].get<int>(), 500) << drawn.dump();
    EXPECT_GT(drawn["redY"].get<double>(), 1920 * 0.7) << drawn.dump();
    EXPECT_EQ(drawn["corner"], 0);
    EXPECT_EQ(drawn["blank"], Json::array({1080, 1920, false}));
    ASSERT_EQ(drawn["chat"].size(), 1u) << drawn.dump();
    EXPECT_EQ(drawn["chat"][0]["blur"], 0.4);
}

}  // namespace
}  // namespace qv::e2e
