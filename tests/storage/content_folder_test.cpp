/*
 * Checks the commands that read, change and open the content folder. The tests go through the
 * dispatcher and then look at the three places a change touches: the stored override in the
 * config, the library and folder lists in memory, and the events sent. A change is refused while
 * work is queued or running, and a refused one must leave no trace. A successful one swaps the
 * lists for those of the new place and leaves the old files where they are.
 */
#include <gtest/gtest.h>

#include <functional>

#include "settings/app_config.h"
#include "storage_fixture.h"

namespace qv::storage {
namespace {

namespace fs = std::filesystem;
using library::ItemStatus;
using library::ItemType;

// Compared as a whole, so the command's text and this one have to change together.
constexpr const char* kJobsRunning =
    "Há jobs em andamento. Pare downloads, gravações ou edições antes de trocar a pasta.";

class ContentFolderTest : public StorageTest {
  protected:
    // Hands the path on untouched, so that trimming and checking are left to the command.
    Result<Json> set_path(const std::string& path) { return call("set_content_path", Json{{"path", path}}); }
};

TEST_F(ContentFolderTest, PathsAreAnsweredAsText) {
    EXPECT_EQ(*call("get_content_path"), Json(content().string()));
    EXPECT_EQ(*call("default_content_path"), Json(content().string()));
    qv::testing::TempDir elsewhere;
    // An override moves only the current path; the default keeps its answer.
    ASSERT_TRUE(settings::update_app_config(
        [&](settings::AppConfig& c) { c.content_dir_override = elsewhere.path().string(); }));
    EXPECT_EQ(*call("get_content_path"), Json(elsewhere.path().string()));
    EXPECT_EQ(*call("default_content_path"), Json(content().string()));
}

TEST_F(ContentFolderTest, RefusalsChangeNothing) {
    qv::testing::TempDir elsewhere;
    // An empty `expected` means that only the start of the error is compared, because the rest
    // comes from the system.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string path;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a download waits in the queue",
         [&] { set_items({make_item("q", "Q", std::nullopt, ItemType::Download, ItemStatus::Queued)}); },
         (elsewhere / "new").string(), kJobsRunning},
        {"an edit is processing",
         [&] { set_items({make_item("p", "P", std::nullopt, ItemType::Edit, ItemStatus::Processing)}); },
         (elsewhere / "new").string(), kJobsRunning},
        {"the dispatcher runs a job",
         [&] {
             std::lock_guard lock(library.running_mutex);
             library.running.item_id = "job";
         },
         (elsewhere / "new").string(), kJobsRunning},
        {"a recording runs",
         [&] {
             std::lock_guard lock(library.job_handles_mutex);
             // operator[] inserts an empty handle; its presence in the map is what counts as a
             // running recording.
             library.job_handles["rec"];
         },
         (elsewhere / "new").string(), kJobsRunning},
        {"an import runs",
         [&] {
             std::lock_guard lock(library.import_children_mutex);
             library.import_children["imp"] = {};
         },
         (elsewhere / "new").string(), kJobsRunning},
        {"only spaces", [] {}, " \t \u3000", "Caminho vazio"},
        {"empty", [] {}, "", "Caminho vazio"},
        {"a refused place", [] {}, (elsewhere / "refused").string(),
         "Pasta protegida pelo sistema. Escolha outro local (não use /etc)."},
        {"a file in the way", [&] { qv::testing::write_test_file(elsewhere / "file", "x"); },
         (elsewhere / "file").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so whatever the previous case left in the list, the running
        // slot and the maps is removed first.
        set_items({});
        {
            // The block ends the lock before arrange(), which may take the same mutex itself.
            std::lock_guard lock(library.running_mutex);
            library.running = {};
        }
        library.job_handles.clear();
        library.import_children.clear();
        c.arrange();
        // Changing the items may send events, so they are dropped before the call and the check
        // for no events covers the command alone.
        clear_events();
        auto answer = set_path(c.path);
        ASSERT_FALSE(answer);
        if (!c.expected.empty())
            EXPECT_EQ(answer.error_text(), c.expected);
        else
            EXPECT_TRUE(answer.error_text().starts_with("Erro ao criar diretório: ")) << answer.error_text();
        EXPECT_FALSE(fs::exists(data_root() / "config.json"));
        // The running-job cases name this folder, so the refusal has to come before the new folder
        // is created.
        EXPECT_FALSE(fs::exists(elsewhere / "new"));
        EXPECT_TRUE(event_names().empty());
    }
}

TEST_F(ContentFolderTest, AnEmptyNewFolderEmptiesTheLibraryAndLeavesTheOldFilesAlone) {
    qv::testing::write_test_file(content() / "A" / "A.mp4", "video");
    set_items({make_item("a", "A", "A/A.mp4")});
    qv::testing::write_test_file(content() / "folders.json",
                                 R"([{"id":"fld-1","name":"F","color":"red","icon":"x","createdAt":"t"}])");
    folders.reload_folders();
    ASSERT_EQ(folders.snapshot_folders().size(), 1u);
    qv::testing::TempDir elsewhere;
    clear_events();

    // The blanks around the path are trimmed: the answer, the config and the event all carry the
    // bare path.
    auto answer = set_path("  " + (elsewhere / "media").string() + " ");
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(*answer, Json((elsewhere / "media").string()));
    EXPECT_TRUE(library.snapshot_items().empty());
    EXPECT_TRUE(folders.snapshot_folders().empty());
    EXPECT_EQ(qv::testing::read_test_file(content() / "A" / "A.mp4"), "video");
    // The old library file still lists the item, so the list was emptied in memory without being
    // saved over the old place.
    EXPECT_NE(library_text().find("\"a\""), std::string::npos);
    EXPECT_EQ(settings::load_app_config().content_dir_override, (elsewhere / "media").string());
    EXPECT_EQ(*call("get_content_path"), Json((elsewhere / "media").string()));

    ASSERT_EQ(events_named("folders://changed").size(), 1u);
    EXPECT_EQ(events_named("folders://changed").front().payload, Json::array());
    ASSERT_EQ(events_named("content-path://changed").size(), 1u);
    EXPECT_EQ(events_named("content-path://changed").front().payload, Json((elsewhere / "media").string()));
    EXPECT_FALSE(events_named("library://changed").empty());
}

TEST_F(ContentFolderTest, TheDefaultFolderThroughALinkClearsTheOverride) {
    qv::testing::TempDir elsewhere;
    // Moving away first stores an override, so that there is one to clear.
    ASSERT_TRUE(set_path((elsewhere / "media").string()));
    ASSERT_TRUE(settings::load_app_config().content_dir_override);
    // The default folder may not exist yet, and the link needs a real target to be recognised as
    // that folder.
    fs::create_directories(content());
    fs::create_directory_symlink(content(), elsewhere / "link");

    auto answer = set_path((elsewhere / "link").string());
    ASSERT_TRUE(answer) << answer.error_text();
    // The answer is the resolved folder, not the link that was passed in.
    EXPECT_EQ(*answer, Json(fs::canonical(content()).string()));
    // Going back to the default removes the override; the default path is not stored as one.
    EXPECT_EQ(settings::load_app_config().content_dir_override, std::nullopt);
}

TEST_F(ContentFolderTest, OpeningADeletedContentFolderCreatesItAgain) {
    // Makes sure the folder is missing at the start, so that its existence at the end comes from
    // the command.
    ASSERT_FALSE(fs::exists(content()));
    auto answer = call("open_content_dir");
    // No file manager runs under the tests; the folder is made before it is asked for.
    if (!answer) {
        EXPECT_TRUE(answer.error_text().starts_with("Erro ao abrir pasta: ")) << answer.error_text();
    }
    EXPECT_TRUE(fs::is_directory(content()));
}

}  // namespace
}  // namespace qv::storage
