// Folder records and "folders.json", the directory rules, and the three library commands answered
// through their rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "library/commands.h"
#include "library/operations.h"
#include "library_fixture.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;

// Runs the folder store, the directory helpers and the command rows on the fixture's data root. A
// test either writes folders.json itself and reloads it, or goes through set_folders.
class FoldersTest : public LibraryTest {
  protected:
    fs::path folders_file() const { return content() / "folders.json"; }

    // Finds the row by name and runs it directly, with "main" as the label and a default Reply. A
    // name without a row gives an error result, so a missing command shows up as a failed check on
    // the answer.
    Result<Json> call(std::string_view name, Json payload = Json::object()) {
        for (auto& row : library_commands()) {
            if (row.name != name) continue;
            CommandContext context{states, "main"};
            return row.run(context, Invocation{std::string(name), std::move(payload), "main", Reply()});
        }
        return error("no row");
    }

    // Taken as written, so that paths with spaces reach the store.
    Folder folder(std::string id, std::optional<std::string> custom_path = std::nullopt) {
        Folder f = make_folder(std::move(id));
        f.name = "N";
        f.custom_path = std::move(custom_path);
        return f;
    }
};

TEST_F(FoldersTest, LoadingTakesDefaultsAndSkipsUnreadableRecords) {
    // Six records, of which two survive. "only" lacks required keys, 5 is no object, fld-2 has a
    // null sortOrder and fld-4 repeats the key "name". fld-1 leaves out fill, iconColor,
    // customPath and sortOrder and takes defaults for them. So a missing sortOrder means 0.0,
    // while an explicit null costs the whole record.
    qv::testing::write_test_file(
        folders_file(),
        R"([{"id":"only"},5,{"id":"fld-1","name":"N","color":"red","icon":"star","createdAt":"t","extra":1},)"
        R"({"id":"fld-2","name":"N","color":"c","icon":"i","createdAt":"t","sortOrder":null},)"
        R"({"id":"fld-3","name":"N","color":"c","icon":"i","createdAt":"t","sortOrder":3},)"
        R"({"id":"fld-4","name":"N","name":"M","color":"c","icon":"i","createdAt":"t"}])");
    // The file was written behind the store's back, so it has to be read again before the
    // snapshot.
    folders.reload_folders();
    auto list = folders.snapshot_folders();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "fld-1");
    EXPECT_EQ(list[0].fill, "solid");
    EXPECT_EQ(list[0].icon_color, "neutral");
    EXPECT_EQ(list[0].custom_path, std::nullopt);
    EXPECT_EQ(list[0].sort_order, 0.0);
    EXPECT_EQ(list[1].id, "fld-3");
    EXPECT_EQ(list[1].sort_order, 3.0);
    EXPECT_TRUE(folders.folders_store_damaged());

    // Written whole with all nine keys, the dropped records kept aside first.
    const std::string before = qv::testing::read_test_file(folders_file());
    // The old text must be read before this call, which replaces the file with the two surviving
    // records.
    set_folders(list);
    // The unknown key "extra" is not carried over, and the defaults filled in on loading are now
    // spelled out in the file.
    EXPECT_EQ(dump_compact(Json::parse(qv::testing::read_test_file(folders_file()))[0]),
              R"({"id":"fld-1","name":"N","color":"red","fill":"solid","icon":"star","iconColor":"neutral",)"
              R"("customPath":null,"createdAt":"t","sortOrder":0.0})");
    // The copy's name goes on after the prefix, so the directory is searched for it. Its text must
    // equal the old file exactly, dropped records included.
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(content()))
        if (entry.path().filename().string().starts_with("folders.json.corrupt-"))
            kept = qv::testing::read_test_file(entry.path()) == before;
    EXPECT_TRUE(kept);
}

TEST_F(FoldersTest, DirectoriesOfFolders) {
    // A custom path is trimmed when it is used, and one made of blanks counts as none: fld-2 ends
    // up in its default directory just like fld-3.
    set_folders({folder("fld-1", "  /mnt/disk/videos  "), folder("fld-2", "   "), folder("fld-3")});
    EXPECT_EQ(folder_path(folders, "fld-1"), fs::path("/mnt/disk/videos"));
    EXPECT_EQ(folder_path(folders, "fld-2"), content() / "folders" / "fld-2");
    EXPECT_EQ(folder_path(folders, "fld-3"), content() / "folders" / "fld-3");
    // An id without a record still gets the default directory, not an error.
    EXPECT_EQ(folder_path(folders, "fld-unknown"), content() / "folders" / "fld-unknown");
    EXPECT_EQ(default_folder_dir("fld-9").value_or({}), content() / "folders" / "fld-9");

    auto item = make_item("1", "A", "A/A.mp4");
    // With no files_folder_id the base is the content folder itself; once it is set, the base is
    // that folder's directory, here the trimmed custom path.
    EXPECT_EQ(item_files_base_dir(folders, item), content());
    item.files_folder_id = "fld-1";
    EXPECT_EQ(item_files_base_dir(folders, item), fs::path("/mnt/disk/videos"));
}

TEST_F(FoldersTest, CommandsAnswerTheLibraryTheFoldersAndTheStrays) {
    const fs::path own = home / "own";
    set_folders({folder("fld-A", own.string()), folder("fld-B")});

    // "listed" is the folder the item is shown in, "files" the one whose directory holds its
    // files; they may differ, and that difference is what makes a stray.
    auto make = [&](std::string id, std::optional<std::string> listed, std::optional<std::string> files,
                    ItemStatus status, std::optional<std::string> file_name) {
        auto item = make_item(id, "T-" + id, std::move(file_name), ItemType::Download, status);
        item.folder_id = std::move(listed);
        item.files_folder_id = std::move(files);
        return item;
    };
    // Added oldest first: the library lists them newest first.
    ASSERT_TRUE(
        add_library_item(library, make("home", "fld-A", "fld-A", ItemStatus::Complete, "Home/Home.mp4")));
    ASSERT_TRUE(
        add_library_item(library, make("root", "fld-A", std::nullopt, ItemStatus::Moving, "Root/Root.mp4")));
    ASSERT_TRUE(
        add_library_item(library, make("inB", "fld-A", "fld-B", ItemStatus::Complete, "InB/InB.mp4")));
    ASSERT_TRUE(add_library_item(library,
                                 make("gone", "fld-A", std::nullopt, ItemStatus::Complete, "Gone/Gone.mp4")));
    ASSERT_TRUE(
        add_library_item(library, make("nofile", "fld-A", std::nullopt, ItemStatus::Complete, std::nullopt)));
    ASSERT_TRUE(
        add_library_item(library, make("other", "fld-B", std::nullopt, ItemStatus::Complete, "Oth/Oth.mp4")));
    qv::testing::write_test_file(own / "Home" / "Home.mp4", "12345");
    qv::testing::write_test_file(content() / "Root" / "Root.mp4", "123");
    qv::testing::write_test_file(content() / "Root" / "sub" / "Root.jpg", "12");
    fs::create_symlink("/etc", content() / "Root" / "link");  // not followed, not counted
    qv::testing::write_test_file(content() / "folders" / "fld-B" / "InB" / "InB.mp4", "1");
    qv::testing::write_test_file(content() / "Oth" / "Oth.mp4", "1");

    // Of the five items listed in fld-A, "home" has its files there, "gone" has none on disk and
    // "nofile" names none. That leaves "inB" and "root", newest first. Root's size is 3 + 2 = 5
    // bytes, subfolder included, and its Moving status makes it busy.
    auto strays = call("list_folder_strays", Json{{"folderId", "fld-A"}});
    ASSERT_TRUE(strays) << strays.error_text();
    EXPECT_EQ(dump_compact(*strays), R"([{"id":"inB","title":"T-inB","sizeBytes":1,"busy":false},)"
                                     R"({"id":"root","title":"T-root","sizeBytes":5,"busy":true}])");
    // An unknown folder simply has no strays, but leaving out folderId is an error.
    EXPECT_EQ(dump_compact(*call("list_folder_strays", Json{{"folderId", "fld-none"}})), "[]");
    EXPECT_FALSE(call("list_folder_strays", Json::object()));

    auto listed = call("list_folders");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0]["customPath"], own.string());

    auto all = call("get_library");
    ASSERT_TRUE(all);
    EXPECT_EQ(written_answer_text(*all), library_items_text(library.snapshot_items(), JsonForm::Compact));
}

TEST_F(FoldersTest, AnnouncesTheList) {
    // Nothing is stored here: the announced list is the argument. Each entry carries the same nine
    // keys as a record in the file.
    emit_folders_changed({folder("fld-1")});
    auto changed = events_named("folders://changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload[0]["id"], "fld-1");
    EXPECT_EQ(changed[0].payload[0].size(), 9u);
}

}  // namespace
}  // namespace qv::library
