// The edit flow in the real program: a library card's edit button opens the adjust step, one clip at
// speed 1 goes straight to the editor, "Renderizar" queues the edit on the item's own file and the
// finished mp4 lands in the folder chosen beforehand.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/app_fixture.h"
#include "support/media_clips.h"

namespace qv::e2e {
namespace {

// Seeds one finished item and one folder, then drives the page step by step, each step waiting for
// the next screen's elements before touching them. The folder picked on the adjust step is checked
// only at the end, on the rendered item. In between, the stored job is compared with the clip, and
// last the mp4 itself is probed.
TEST_F(AppTest, ALibraryCardIsEditedAndTheEditRendersIntoTheChosenFolder) {
    fs::create_directories(data_root() / "content" / "job-1");
    qv::testing::make_test_clip(data_root() / "content" / "job-1" / "video.mp4",
                                {.seconds = 3, .width = 320, .height = 240});
    // Each temporary stream closes at the end of its statement, so both JSON files are fully
    // written before start(). The length and size repeat those of the clip made above.
    std::ofstream(data_root() / "content" / "library.json")
        << R"([{"id":"done","title":"Partida","fileName":"job-1/video.mp4","type":"download",)"
        << R"("status":"complete","date":"2026-05-14T12:00:00+00:00","durationSeconds":3.0,)"
        << R"("width":320,"height":240}])";
    std::ofstream(data_root() / "content" / "folders.json")
        << R"([{"id":"fld-1","name":"Cortes","color":"blue","icon":"Star","createdAt":"2026-01-01T00:00:00Z"}])";
    install_stand_in_tools();
    start();

    // No config.json with an encoder is written here, so the encoder choice comes up and has to be
    // answered before the library can be used.
    ASSERT_TRUE(session->wait_until(
        "return !!document.querySelector('[data-testid=encoder-setup] [data-encoder=cpu]')", 20000));
    session->execute(
        "document.querySelector('[data-testid=encoder-setup] [data-encoder=cpu]').click(); return true");
    ASSERT_TRUE(session->wait_until("return !document.querySelector('[data-testid=encoder-setup]')", 10000));
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-card-id=\"done\"] [data-action=edit]", "[data-testid=adjust-step]"), 20000));
    // readyState 1 means the video's metadata, and so its length, is loaded. One card stands for
    // the single clip.
    ASSERT_TRUE(session->wait_until(
        "const v = document.querySelector('[data-testid=adjust-video]'); return !!v && v.readyState >= 1 &&"
        " document.querySelectorAll('[data-testid=adjust-card]').length === 1",
        20000));
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=folder-target]", ".folder-tile[data-folder-id=\"fld-1\"]"), 10000));
    session->execute("document.querySelector('.folder-tile[data-folder-id=\"fld-1\"]').click(); return true");
    screenshot("edit-flow-1-adjust");

    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=adjust-continue]", "[data-testid=editor-screen]"), 10000));
    // readyState 2 asks for more than the adjust step did: a decoded frame at the current
    // position, so the screenshot has a picture to show.
    ASSERT_TRUE(session->wait_until(
        "const v = document.querySelector('[data-testid=editor-video]'); return !!v && v.readyState >= 2 &&"
        " document.querySelectorAll('[data-testid=scene-card]').length === 1",
        20000));
    EXPECT_EQ(session->execute("return document.querySelector('[data-testid=editor-name]').value").value,
              "Partida – Editado");
    screenshot("edit-flow-2-editor");

    // A value here is the error message; an empty result means the edit was submitted.
    const auto submit_error = submit_editor(10000);
    ASSERT_FALSE(submit_error) << *submit_error;
    // The queued edit works on the item's own file, its one scene the whole clip.
    const Json job = stored_item_besides("done");
    ASSERT_TRUE(job.is_object()) << "no edit item was stored";
    EXPECT_EQ(job["title"], "Partida – Editado");
    EXPECT_EQ(job["editorJob"]["sourceRel"], "job-1/video.mp4") << job.dump();
    // Must hold before the [0] lookups below, since job is const and indexing past the end of a
    // const array is undefined.
    ASSERT_EQ(job["editorJob"]["keyframes"].size(), 1u) << job.dump();
    EXPECT_EQ(job["editorJob"]["keyframes"][0]["startSeconds"], 0);
    EXPECT_NEAR(job["editorJob"]["keyframes"][0]["endSeconds"].get<double>(), 3.0, 0.05);
    screenshot("edit-flow-3-queued");

    // The edit completes and is moved into the folder chosen on the adjust step.
    const std::string edited =
        "return window.core.invoke('get_library', {}).then((items) => items.find((i) => i.id !== 'done'))";
    // The string ends without a semicolon so that another .then can be chained to it. Status and
    // folder are tested together, so a finished edit that is not yet in fld-1 keeps the wait
    // going. On a timeout the item is printed as it then stands.
    ASSERT_TRUE(session->wait_until(
        edited + ".then((i) => !!i && i.status === 'complete' && i.folderId === 'fld-1')", 180000))
        << session->execute(edited).value.dump();
    const Json item = session->execute(edited).value;
    const Json info = session
                          ->execute("return window.core.invoke('get_item_file_info', {id: arguments[0]})",
                                    Json::array({item["id"]}))
                          .value;
    ASSERT_EQ(info["exists"], true) << info.dump();
    // The edit's folder holds its mp4.
    fs::path file = info["path"].get<std::string>();
    // The reported path may be a folder or the file itself. For a folder, its mp4 replaces the
    // path; if there is none, the path stays the folder and the extension check below fails.
    if (fs::is_directory(file))
        for (const auto& entry : fs::directory_iterator(file))
            if (entry.path().extension() == ".mp4") file = entry.path();
    EXPECT_EQ(file.extension(), ".mp4");
    const Json probe = qv::testing::ffprobe_report(file);
    ASSERT_TRUE(probe.is_object()) << file;
    // ffprobe gives the duration as text, such as "3.000000". If it cannot be parsed, seconds
    // stays 0 and the comparison fails; otherwise 2.9 to 3.1 passes.
    const std::string duration = probe["format"]["duration"];
    double seconds = 0;
    std::from_chars(duration.data(), duration.data() + duration.size(), seconds);
    EXPECT_NEAR(seconds, 3.0, 0.1);
    screenshot("edit-flow-4-done");
}

}  // namespace
}  // namespace qv::e2e
