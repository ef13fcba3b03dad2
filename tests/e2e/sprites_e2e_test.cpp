// Sprite sheets in the real program: a finished import is announced with "sprites://ready" without
// being asked for, and its sheets load in the page.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/app_fixture.h"
#include "support/media_clips.h"

namespace qv::e2e {
namespace {

// Imports a generated clip through the page's own bridge and follows its sprite sheet from the
// event to the core's answer, the file on disk and the decoded image. The clip and the tools are
// put in place before the program starts. The item id carried by the event is then used to query
// the core, and the path in that answer is what the page loads.
TEST_F(AppTest, AnImportEndsWithItsSpriteSheetsReadyForThePage) {
    const fs::path clip = home / "entrada.mp4";
    // Twelve seconds at 5 frames a second make only 60 small frames, which keeps the import short.
    qv::testing::make_test_clip(clip, {.seconds = 12,
                                       .width = 64,
                                       .height = 36,
                                       .rate = 5,
                                       .audio = false,
                                       .output_options = {"-movflags", "+faststart"}});
    install_stand_in_tools();
    start();

    // The listener is registered before the upload starts, so an early event cannot be missed.
    // Only the first resolve counts: an event gives an object, while a rejection or the 60 s
    // timeout gives a string, which the next assertion prints.
    auto ready = session->execute(R"JS(
        return new Promise((resolve) => {
          const stop = window.core.listen('sprites://ready', (payload) => { stop(); resolve(payload); });
          window.core.invoke('start_upload', {sourcePath: arguments[0], title: 'Entrada'})
            .catch((e) => resolve('rejected: ' + e));
          setTimeout(() => resolve('timeout'), 60000);
        });)JS",
                                  Json::array({clip.string()}));
    ASSERT_TRUE(ready.value.is_object()) << ready.value.dump();
    EXPECT_EQ(ready.value["ok"], true);
    const std::string id = ready.value["id"].get<std::string>();

    auto answer =
        session
            ->execute("return window.core.invoke('get_item_sprites', {id: arguments[0]})", Json::array({id}))
            .value;
    ASSERT_TRUE(answer.is_object()) << answer.dump();
    EXPECT_EQ(answer["available"], true);
    EXPECT_EQ(answer["generating"], false);
    // The short clip must fit on a single sheet; the assertion also protects the access to element
    // 0 below.
    ASSERT_EQ(answer["index"]["files"].size(), 1u);
    const std::string sheet = answer["index"]["files"][0].get<std::string>();
    EXPECT_TRUE(fs::path(sheet).is_absolute()) << sheet;
    EXPECT_TRUE(fs::exists(sheet)) << sheet;

    // The handlers are set before src so that neither outcome is missed. A failed load resolves to
    // the string 'error', which cannot equal the expected number.
    auto width = session
                     ->execute(R"JS(
        const image = new Image();
        return new Promise((resolve) => {
          image.onload = () => resolve(image.naturalWidth);
          image.onerror = () => resolve('error');
          image.src = window.core.fileUrl(arguments[0]);
        });)JS",
                               Json::array({sheet}))
                     .value;
    EXPECT_EQ(width, 1600);
}

}  // namespace
}  // namespace qv::e2e
