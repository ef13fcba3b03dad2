// Caption and chat-box frames drawn by the real web view: the page rasterises them, the PNGs decode
// with the drawn colours where they belong, and an edit queued waiting for both takes them and renders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/app_fixture.h"
#include "support/media_clips.h"

namespace qv::e2e {
namespace {

// Draws both kinds of frames, samples the first caption frame and the chat mask-free frame, queues an
// edit waiting for captions and chat and attaches what was drawn.
const char* kDrawAndAttach = R"JS(return (async () => {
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

const region = {x: 0, y: 0, width: 1, height: 1};
const id = await window.core.invoke('start_editor', {
  title: 'Quadros', sourceRel: 'src/clip.mp4',
  keyframes: [{startSeconds: 0, endSeconds: 2, rows: [{regions: [region]}]}],
  captionRecipe: recipe, chatPending: true});
const attached = [];
attached.push(await window.core.invoke('attach_editor_captions', {id, frames: captions.frames, blank: captions.blank})
  .then(() => 'ok', (e) => 'rejected: ' + e));
attached.push(await window.core.invoke('attach_editor_chat', {id, boxes: chat})
  .then(() => 'ok', (e) => 'rejected: ' + e));
return {id, attached, frames: captions.frames.length, w: first.w, h: first.h, red, redY: red ? redY / red : 0, redX: red ? redX / red : 0,
        corner: first.data[3], blank: [blank.w, blank.h, blank.data.some((v, i) => i % 4 === 3 && v !== 0)],
        chat: chat.map((c) => ({x: c.x, y: c.y, width: c.width, height: c.height, blur: c.blur}))};
})().catch((e) => 'failed: ' + e);
)JS";

TEST_F(AppTest, TheWebViewDrawsCaptionAndChatFramesThatAnEditTakes) {
    fs::create_directories(data_root() / "content" / "src");
    qv::testing::make_test_clip(data_root() / "content" / "src" / "clip.mp4",
                                {.seconds = 2, .width = 320, .height = 180});
    install_stand_in_tools();
    start();
    ASSERT_TRUE(session->wait_until("return typeof window.__qvRasterisers === 'function'", 10000));

    const Json drawn = session->execute(kDrawAndAttach).value;
    ASSERT_TRUE(drawn.is_object()) << drawn.dump();
    EXPECT_EQ(drawn["attached"], Json::array({"ok", "ok"})) << drawn.dump();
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

    const std::string id = drawn["id"];
    ASSERT_TRUE(session->wait_until(
        "return window.core.invoke('get_library', {}).then((items) => items.find((i) => i.id === '" + id +
            "')?.status === 'complete')",
        180000));
    // The finished mp4 shows the red box where the caption was drawn and the blue panel inside the box,
    // placed above the caption.
    const Json info = session
                          ->execute("return window.core.invoke('get_item_file_info', {id: arguments[0]})",
                                    Json::array({id}))
                          .value;
    fs::path file = info.value("path", "");
    if (fs::is_directory(file))
        for (const auto& entry : fs::directory_iterator(file))
            if (entry.path().extension() == ".mp4") file = entry.path();
    ASSERT_EQ(file.extension(), ".mp4") << info.dump();
    const auto caption =
        qv::testing::frame_pixel_at(file, 0.2, static_cast<int>(drawn["redX"].get<double>()),
                                    static_cast<int>(drawn["redY"].get<double>()), 1080, 1920);
    EXPECT_GT(caption.r, 180);
    EXPECT_LT(caption.g, 90);
    EXPECT_LT(caption.b, 90);
    const auto panel = qv::testing::frame_pixel_at(file, 0.5, 540, 1920 / 5, 1080, 1920);
    EXPECT_LT(panel.r, 90);
    EXPECT_LT(panel.g, 90);
    EXPECT_GT(panel.b, 180);
}

}  // namespace
}  // namespace qv::e2e
