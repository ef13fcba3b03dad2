// User fonts as the page registers them in the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/app_fixture.h"
#include "e2e/webdriver.h"
#include "support/base64_text.h"
#include "support/temp_dir.h"

namespace qv::e2e {
namespace {

// Saves five fonts through the app, fetches each one back by its file URL and loads the bytes as a
// FontFace, so a font damaged on the way or stored under a wrong file name fails here.
TEST_F(AppTest, EverySavedFontLoadsFromTheFontsFolderAsAFontFace) {
    const fs::path awesome = "/usr/share/fonts-font-awesome/fonts";
    // The bytes travel as base64 because script arguments are JSON.
    Json uploads = Json::array();
    for (const auto& [file, ext] :
         {std::pair{awesome / "fontawesome-webfont.ttf", "ttf"},
          std::pair{awesome / "FontAwesome.otf", "otf"},
          std::pair{awesome / "fontawesome-webfont.woff", "woff"},
          std::pair{awesome / "fontawesome-webfont.woff2", "woff2"},
          std::pair{fs::path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), "ttf"}})
        uploads.push_back(
            {{"ext", ext}, {"data", qv::testing::to_base64(qv::testing::read_test_file(file))}});
    start();

    // Listening starts before the first save, and lists shorter than the uploads are passed over,
    // so the promise settles on the list holding all five. The saves are awaited one by one, which
    // fixes their order. A font that fails to fetch or load becomes an "error: ..." status instead
    // of rejecting the whole answer, so the checks below can name the font at fault.
    const Json answer = session
                            ->execute(R"JS(
        const [uploads] = arguments;
        const saveAll = async () => {
          for (const [i, upload] of uploads.entries())
            await window.core.invoke('save_font', {name: 'Fonte ' + i, ext: upload.ext, base64Data: upload.data});
        };
        return new Promise((resolve, reject) => {
          const stop = window.core.listen('fonts://changed', list => {
            if (list.length < uploads.length) return;
            stop();
            resolve(list);
          });
          saveAll().catch(e => reject(String(e)));
        }).then(list => window.core.invoke('get_fonts_path').then(folder => Promise.all(list.map(font =>
          fetch(window.core.fileUrl(folder + '/' + font.file))
            .then(response => response.ok ? response.arrayBuffer() : Promise.reject('HTTP ' + response.status))
            .then(bytes => new FontFace(font.syntheticFamily, bytes).load())
            .then(face => ({family: face.family, status: face.status}),
                  e => ({family: font.syntheticFamily, status: 'error: ' + String(e)}))))
          .then(faces => ({list, faces}))));)JS",
                                      Json::array({uploads}))
                            .value;
    ASSERT_TRUE(answer.is_object()) << answer.dump().substr(0, 400);
    ASSERT_EQ(answer["list"].size(), 5u);
    ASSERT_EQ(answer["faces"].size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const Json& font = answer["list"][i];
        // The list is expected newest first: index 0 is "Fonte 4", the last one saved, and index 4
        // is "Fonte 0".
        EXPECT_EQ(font["name"], "Fonte " + std::to_string(4 - i));
        EXPECT_EQ(answer["faces"][i]["family"], font["syntheticFamily"]);
        EXPECT_EQ(answer["faces"][i]["status"], "loaded") << font.dump();
        EXPECT_TRUE(fs::exists(data_root() / "fonts" / font["file"].get<std::string>()));
    }
}

}  // namespace
}  // namespace qv::e2e
