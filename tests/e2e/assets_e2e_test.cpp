// Saved assets as the interface reaches them in the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/app_fixture.h"
#include "e2e/webdriver.h"
#include "support/base64_text.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::e2e {
namespace {

// Makes a one-frame 24x12 PNG, hands its bytes as base64 to the page of the started program, and
// follows the saved picture three ways: the announced list, an image loaded through its file URL,
// and the file on disk.
TEST_F(AppTest, ASavedPictureIsAnnouncedAndLoadsThroughTheFileUrl) {
    qv::testing::ClipSpec spec;
    spec.seconds = 0.2;
    spec.width = 24;
    spec.height = 12;
    spec.video_codec = {"-frames:v", "1"};
    spec.audio_codec = {"-an"};
    spec.output_options = {"-update", "1"};
    const std::string png = qv::testing::read_test_file(qv::testing::make_test_clip(home / "logo.png", spec));
    start();

    // The listener is registered before the save is invoked, so the announcement cannot slip past
    // it. A failed load resolves with size 'error' instead of rejecting, which leaves the list
    // available to the checks below.
    const Json answer = session
                            ->execute(R"JS(
        const [data] = arguments;
        return new Promise((resolve, reject) => {
          const stop = window.core.listen('assets://changed', list => { stop(); resolve(list); });
          window.core.invoke('save_asset', {name: ' Logo ', ext: '.PNG', base64Data: data, width: 24, height: 12})
            .catch(e => reject(String(e)));
        }).then(list => window.core.invoke('get_assets_path').then(folder => {
          const img = new Image();
          return new Promise(resolve => {
            img.onload = () => resolve({list, size: [img.naturalWidth, img.naturalHeight]});
            img.onerror = () => resolve({list, size: 'error'});
            img.src = window.core.fileUrl(folder + '/' + list[0].file);
          });
        }));)JS",
                                      Json::array({qv::testing::to_base64(png)}))
                            .value;
    ASSERT_TRUE(answer.is_object()) << answer.dump();
    // Stops here unless there is exactly one entry, since the checks below read index 0.
    ASSERT_EQ(answer["list"].size(), 1u);
    // Sent as ' Logo ', so the surrounding spaces must be gone.
    EXPECT_EQ(answer["list"][0]["name"], "Logo");
    EXPECT_EQ(answer["list"][0]["kind"], "image");
    // These are the decoded image's natural dimensions, not the width and height passed to the
    // save.
    EXPECT_EQ(answer["size"], Json::array({24, 12}));
    const std::string file = answer["list"][0]["file"];
    EXPECT_EQ(qv::testing::read_test_file(data_root() / "assets" / file), png);
}

}  // namespace
}  // namespace qv::e2e
