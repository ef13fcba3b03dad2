// The folder commands through their rows: creating, changing (with the files following a new
// directory), deleting, measuring, copying a file out, gathering files, and the start-up pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "library/folder_commands.h"
#include "library/folder_move.h"
#include "library/item_commands.h"
#include "library/operations.h"
#include "library/reconcile.h"
#include "library_fixture.h"
#include "settings/app_config.h"
#include "support/small_tmpfs.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;

// Each test seeds folders, items and files under a temporary home, runs one or more command rows
// by name, and then checks the answer against what changed. The checks read the in-memory
// snapshots, the JSON files on disk, the events sent and the directories themselves, because a
// command must keep these in step. The two hooks write to vectors of the fixture, which shows when
// a directory is opened to media or an item is handed over for deletion. The rows are built anew
// for each call, so a test that replaces a hook has to do so before calling.
class FolderCommandsTest : public LibraryTest {
  protected:
    // HOME points below the temporary directory, so the rule against using the whole personal
    // folder is tested on home/home and not on the account that runs the tests.
    qv::testing::ScopedEnv home_env{"HOME", (home / "home").string()};
    std::vector<fs::path> allowed;
    // Ids handed to the recording hook, in call order; they stay in the library, because that hook
    // deletes nothing.
    std::vector<std::string> deleted;
    // Both lambdas hold the fixture's `this`. The second reports success without touching the
    // library, so a test of real deletion must put another function in its place.
    FolderCommandHooks hooks{[this](const fs::path& dir) { allowed.push_back(dir); },
                             [this](ManagedStates&, const std::string& id) -> Result<void> {
                                 deleted.push_back(id);
                                 return {};
                             }};

    // Looks for the row by its name and runs it as the caller "main". An unknown name comes back
    // as the error "no row", so a misspelt command shows up as a failed result and not as a crash.
    Result<Json> call(std::string_view name, Json payload) {
        for (auto& row : folder_commands(hooks)) {
            if (row.name != name) continue;
            CommandContext context{states, "main"};
            return row.run(context, Invocation{std::string(name), std::move(payload), "main", Reply()});
        }
        return error("no row");
    }

    // Only builds the record: "Clip" gives "Clip/Clip.mp4" and "Clip/Clip.jpg", the same names
    // make_job_folder writes. A test that needs the files must call both with one name.
    LibraryItem item_in(std::string id, const std::string& name, std::optional<std::string> folder_id) {
        auto item = make_item(std::move(id), name, name + "/" + name + ".mp4");
        item.thumbnail_file = name + "/" + name + ".jpg";
        // Two fields take the same value: folder_id is where the item is listed, files_folder_id
        // is where its files lie. They part when an item leaves a folder whose files must stay
        // behind.
        item.folder_id = item.files_folder_id = std::move(folder_id);
        return item;
    }

    // The marker becomes the video's whole content, so after a move a test can tell which of two
    // files named Clip.mp4 an item now points at. The thumbnail is 5 bytes, which the size check
    // in a later test counts on.
    void make_job_folder(const fs::path& base, const std::string& name, const std::string& marker) {
        qv::testing::write_test_file(base / name / (name + ".mp4"), marker);
        qv::testing::write_test_file(base / name / (name + ".jpg"), "thumb");
    }

    LibraryItem stored(const std::string& id) {
        for (const auto& item : library.snapshot_items())
            if (item.id == id) return item;
        // ADD_FAILURE records the failure and lets the function go on. The ASSERT macros return
        // without a value and so cannot be used in a function that returns an item.
        ADD_FAILURE() << "no item " << id;
        return {};
    }

    // The bytes of the video the library finds for the item.
    std::string media_text(const std::string& id) {
        // Takes the path from the library's own lookup, so a wrong folder id and a wrong file name
        // both show here. An item without a path, or with a path where no file exists, gives
        // "<missing>" for the comparison to print.
        auto media = item_media_path_in(folders.snapshot_folders(), stored(id), content());
        return media && fs::exists(*media) ? qv::testing::read_test_file(*media) : "<missing>";
    }

    // The raw text, so that a refused command can be checked for having left the stored file
    // exactly as it was.
    std::string folders_text() { return qv::testing::read_test_file(content() / "folders.json"); }
};

// Three creations: one with the defaults, one with everything given, and one with a blank path.
// Each starts from a different list of folders, because the new sort order depends on what is
// there.
TEST_F(FolderCommandsTest, CreatingFolders) {
    auto first =
        call("create_folder", Json::parse(R"({"args":{"name":"  Clipes  ","color":"red","icon":"star"}})"));
    ASSERT_TRUE(first) << first.error_text();
    const std::string id = (*first)["id"];
    EXPECT_TRUE(id.starts_with("fld-"));
    EXPECT_EQ((*first)["name"], "Clipes");
    EXPECT_EQ((*first)["fill"], "solid");
    EXPECT_EQ((*first)["iconColor"], "neutral");
    // With no folder stored yet the first order is 1.
    EXPECT_EQ((*first)["sortOrder"], 1.0);
    const fs::path default_dir = content() / "folders" / id;
    // The answer carries the default directory as its customPath although none was asked for.
    // Clearing the path by an update answers null instead.
    EXPECT_EQ((*first)["customPath"], default_dir.string());
    EXPECT_TRUE(fs::is_directory(default_dir));
    // The new directory is opened to media once, in the same call that creates it.
    EXPECT_EQ(allowed, (std::vector<fs::path>{default_dir}));
    EXPECT_EQ(events_named("folders://changed").size(), 1u);

    // The orders are 2, -5 and 7, so the next folder gets 7 + 1 = 8, a value the number of folders
    // (3) would not give.
    set_folders({make_folder("fld-a", std::nullopt, 2), make_folder("fld-b", std::nullopt, -5),
                 make_folder("fld-c", std::nullopt, 7)});
    const fs::path custom = home / "home" / "Meus clipes";
    // The path is given with spaces around it; the answer and the created directory must both have
    // them trimmed, while the space inside "Meus clipes" stays.
    auto next = call("create_folder", Json{{"args",
                                            {{"name", "B"},
                                             {"color", "c"},
                                             {"icon", "i"},
                                             {"fill", "outline"},
                                             {"customPath", "  " + custom.string() + " "}}}});
    ASSERT_TRUE(next) << next.error_text();
    EXPECT_EQ((*next)["sortOrder"], 8.0);
    EXPECT_EQ((*next)["customPath"], custom.string());
    EXPECT_EQ((*next)["fill"], "outline");
    EXPECT_TRUE(fs::is_directory(custom));

    // The highest order here is -3, and yet the new folder gets 1 and not -2: negative orders do
    // not pull the starting point below zero.
    set_folders({make_folder("fld-n", std::nullopt, -3)});
    auto negative = call("create_folder",
                         Json::parse(R"({"args":{"name":"C","color":"c","icon":"i","customPath":"  "}})"));
    ASSERT_TRUE(negative) << negative.error_text();
    EXPECT_EQ((*negative)["sortOrder"], 1.0);
}

// One folder is stored first, so that folders.json already has content that a refused creation
// could spoil.
TEST_F(FolderCommandsTest, RefusedCreationsChangeNothing) {
    set_folders({make_folder("fld-a")});
    const std::string before = folders_text();
    struct Case {
        Json args;
        std::string expected;
    };
    // The last three cases guard the program's own directory in both directions: the directory
    // itself, a path inside it, and a parent that contains it. The name case holds only spaces, so
    // it is refused after trimming.
    const Case cases[] = {
        {Json{{"name", "   "}, {"color", "c"}, {"icon", "i"}}, "Nome da pasta não pode ficar vazio."},
        {Json{{"name", "X"}, {"color", "c"}, {"icon", "i"}, {"customPath", "/"}},
         "Não é possível usar a raiz do sistema. Escolha ou crie uma subpasta dentro dele."},
        {Json{{"name", "X"}, {"color", "c"}, {"icon", "i"}, {"customPath", (home / "home").string()}},
         "Não é possível usar a pasta pessoal inteira. Escolha ou crie uma subpasta dentro dela."},
        {Json{{"name", "X"}, {"color", "c"}, {"icon", "i"}, {"customPath", data_root().string()}},
         "Essa é a pasta interna do programa. Escolha outro local."},
        {Json{{"name", "X"}, {"color", "c"}, {"icon", "i"}, {"customPath", (data_root() / "auth").string()}},
         "Essa é a pasta interna do programa. Escolha outro local."},
        {Json{{"name", "X"}, {"color", "c"}, {"icon", "i"}, {"customPath", (home / "data").string()}},
         "Essa pasta contém a pasta interna do programa. Escolha outro local."},
    };
    for (const auto& c : cases) {
        // A creation that wrongly succeeds becomes the text "ok", which fails the comparison and
        // prints the arguments, with no error text read from a result that has none.
        auto answer = call("create_folder", Json{{"args", c.args}});
        EXPECT_EQ(answer ? std::string("ok") : answer.error_text(), c.expected) << c.args.dump();
    }
    EXPECT_EQ(folders_text(), before);
    EXPECT_EQ(folders.snapshot_folders().size(), 1u);
    // The refused path must not exist afterwards, so the check has to come before the directory is
    // created.
    EXPECT_FALSE(fs::exists(data_root() / "auth"));
    EXPECT_TRUE(allowed.empty());
    EXPECT_TRUE(events_named("folders://changed").empty());
}

// The request carries no customPath, which must be read as "leave the directory alone", unlike a
// blank one, which resets it to the default.
TEST_F(FolderCommandsTest, UpdatingOnlyTheOrderMovesNothing) {
    const fs::path dir = home / "home" / "A";
    set_folders({make_folder("fld-a", dir)});
    make_job_folder(dir, "Clip", "mine");
    set_items({item_in("a", "Clip", "fld-a")});
    auto answer = call("update_folder", Json::parse(R"({"args":{"id":"fld-a","sortOrder":4,"name":"  "}})"));
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ((*answer)["sortOrder"], 4.0);
    EXPECT_EQ((*answer)["name"], "Pasta");  // a blank name keeps the old one
    EXPECT_EQ(folders.snapshot_folders()[0].sort_order, 4.0);
    EXPECT_EQ(media_text("a"), "mine");
    EXPECT_EQ(events_named("folders://changed").size(), 1u);

    // The same directory written another way, or through a link, is no new place.
    fs::create_directory_symlink(dir, home / "home" / "link-to-A");
    // Comparing the paths as text would take both spellings for a new directory. The files would
    // then be moved onto their own place, and "Clip" would clash with itself.
    for (const fs::path& same : {fs::path(dir.string() + "/"), home / "home" / "link-to-A"}) {
        auto again = call("update_folder", Json{{"args", {{"id", "fld-a"}, {"customPath", same.string()}}}});
        ASSERT_TRUE(again) << again.error_text();
        EXPECT_EQ(stored("a").file_name, "Clip/Clip.mp4");
        EXPECT_EQ(media_text("a"), "mine");
    }
    // A numbered folder here would be the sign of such a clash.
    EXPECT_FALSE(fs::exists(dir / "Clip (2)"));
}

// Covers a free name, a taken name and a job folder shared by two items in one relocation, then
// the way back to the default directory.
TEST_F(FolderCommandsTest, ANewDirectoryTakesTheFilesAlongAndClashesGetNumbers) {
    const fs::path old_dir = home / "home" / "Antigo";
    const fs::path new_dir = home / "home" / "Novo";
    set_folders({make_folder("fld-a", old_dir)});
    make_job_folder(old_dir, "Clip", "clip of A");
    make_job_folder(old_dir, "Other", "other of A");
    make_job_folder(new_dir, "Clip", "someone else's clip");  // already there: a clash
    auto shared = item_in("a2", "Clip", "fld-a");             // two items of one job folder
    shared.file_name = "Clip/Clip.mp4";
    set_items({item_in("a", "Clip", "fld-a"), shared, item_in("o", "Other", "fld-a")});

    auto answer = call("update_folder", Json{{"args", {{"id", "fld-a"}, {"customPath", new_dir.string()}}}});
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ((*answer)["customPath"], new_dir.string());
    // Only the first part of the stored path changes: the job folder becomes "Clip (2)" because
    // "Clip" is taken, while the video inside is still Clip.mp4.
    EXPECT_EQ(stored("a").file_name, "Clip (2)/Clip.mp4");
    EXPECT_EQ(stored("a").thumbnail_file, "Clip (2)/Clip.jpg");
    // The shared job folder moves once and both records follow it. Handling each item by itself
    // would look for a source that the first one had already taken away.
    EXPECT_EQ(stored("a2").file_name, "Clip (2)/Clip.mp4");
    EXPECT_EQ(stored("o").file_name, "Other/Other.mp4");
    EXPECT_EQ(media_text("a"), "clip of A");
    EXPECT_EQ(media_text("a2"), "clip of A");
    EXPECT_EQ(media_text("o"), "other of A");
    // The clashing folder keeps its own video; the two are neither merged nor overwritten.
    EXPECT_EQ(qv::testing::read_test_file(new_dir / "Clip" / "Clip.mp4"), "someone else's clip");
    EXPECT_FALSE(fs::exists(old_dir / "Clip"));
    EXPECT_EQ(allowed, (std::vector<fs::path>{new_dir}));

    // Reloaded from disk, the items still point at their own files.
    library.reload_items();
    // Both stores are read again, because the stored items and the stored folder path must agree:
    // either one alone would lead to a place without files.
    folders.reload_folders();
    EXPECT_EQ(media_text("a"), "clip of A");
    EXPECT_EQ(media_text("o"), "other of A");

    // A blank path goes back to the default directory, which is created, and the files follow.
    auto cleared = call("update_folder", Json::parse(R"({"args":{"id":"fld-a","customPath":"   "}})"));
    ASSERT_TRUE(cleared) << cleared.error_text();
    // Null is stored, not the default path; the lookup then works out content/folders/fld-a from
    // the folder's id.
    EXPECT_TRUE((*cleared)["customPath"].is_null());
    EXPECT_EQ(item_media_path_in(folders.snapshot_folders(), stored("o"), content()),
              content() / "folders" / "fld-a" / "Other" / "Other.mp4");
    EXPECT_EQ(media_text("o"), "other of A");
    EXPECT_EQ(media_text("a"), "clip of A");
}

// A rename cannot cross file systems, so the files have to be copied. The order matters: copy,
// save the new place, and only then delete the old files.
TEST_F(FolderCommandsTest, ANewDirectoryOnAnotherFileSystemGetsCopiesBeforeTheSourcesGo) {
    qv::testing::SmallTmpfs disk(qv::testing::kRoomyTmpfsBytes);
    // Mounting may not be possible where the tests run; the test is then skipped with the reason
    // and does not count as failed.
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const fs::path old_dir = home / "home" / "A";
    const fs::path new_dir = disk.path() / "A";
    set_folders({make_folder("fld-a", old_dir)});
    make_job_folder(old_dir, "Clip", "clip of A");
    make_job_folder(old_dir, "Other", "other of A");
    // Puts a clash on the other disk too, so the numbering is tested on the copying path as well
    // as on the renaming one.
    make_job_folder(new_dir, "Other", "someone else's");
    set_items({item_in("a", "Clip", "fld-a"), item_in("o", "Other", "fld-a")});

    // While the files are copied the stored folder still names the old directory, whose files stay.
    bool old_place_kept = true;
    set_copy_observer([&](const fs::path&) {
        // Joined with the earlier value, so one bad observation keeps the flag false whatever
        // later copies show.
        old_place_kept = old_place_kept && fs::exists(old_dir / "Clip" / "Clip.mp4") &&
                         folders_text().find(new_dir.string()) == std::string::npos;
    });
    auto answer = call("update_folder", Json{{"args", {{"id", "fld-a"}, {"customPath", new_dir.string()}}}});
    // The observer refers to locals of this test, so it is removed at once, before the ASSERT
    // below can return early and leave it pointing at variables that are gone.
    set_copy_observer(nullptr);
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_TRUE(old_place_kept);
    EXPECT_EQ(media_text("a"), "clip of A");
    EXPECT_EQ(media_text("o"), "other of A");
    EXPECT_EQ(stored("o").file_name, "Other (2)/Other.mp4");
    EXPECT_FALSE(fs::exists(old_dir / "Clip"));
    EXPECT_FALSE(fs::exists(old_dir / "Other"));
    EXPECT_EQ(qv::testing::read_test_file(new_dir / "Other" / "Other.mp4"), "someone else's");
}

// The failure comes after the target directory is made, so there is something to undo; both JSON
// files must still read as before.
TEST_F(FolderCommandsTest, ARelocationThatCannotFinishPutsEverythingBack) {
    // 64 << 20 is 64 MiB. The files add up to 14 bytes and would fit, so the refusal comes from
    // the free space that must remain and not from their size.
    qv::testing::SmallTmpfs disk(64 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const fs::path old_dir = home / "home" / "A";
    set_folders({make_folder("fld-a", old_dir)});
    make_job_folder(old_dir, "Clip", "clip of A");
    set_items({item_in("a", "Clip", "fld-a")});
    const std::string folders_before = folders_text();
    const std::string library_before = library_text();

    auto answer = call("update_folder",
                       Json{{"args", {{"id", "fld-a"}, {"customPath", (disk.path() / "A").string()}}}});
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error_text().starts_with("Sem espaço em disco suficiente")) << answer.error_text();
    EXPECT_EQ(folders_text(), folders_before);
    EXPECT_EQ(library_text(), library_before);
    EXPECT_EQ(media_text("a"), "clip of A");
    // fs::is_empty throws for a missing path, so this also shows that the target directory itself
    // remains, with no partial copy in it.
    EXPECT_TRUE(fs::is_empty(disk.path() / "A"));
}

// The folder holds one finished and one busy item. Moving the finished one alone would split the
// folder between two places, so a single busy item blocks the change for both.
TEST_F(FolderCommandsTest, RefusedUpdatesChangeNothingOnDisk) {
    const fs::path dir = home / "home" / "A";
    set_folders({make_folder("fld-a", dir)});
    make_job_folder(dir, "Clip", "mine");
    auto busy = item_in("busy", "Busy", "fld-a");
    busy.status = ItemStatus::Processing;
    make_job_folder(dir, "Busy", "still being written");
    set_items({item_in("a", "Clip", "fld-a"), busy});
    const std::string folders_before = folders_text();
    const std::string library_before = library_text();

    struct Case {
        Json args;
        std::string expected;
    };
    // The busy item is there in all four cases, yet the first two answer with the path's own
    // fault: a forbidden path is reported before the wait message. The third fails on the id
    // alone.
    const Case cases[] = {
        {Json{{"id", "fld-a"}, {"customPath", "/usr/share/videos"}},
         "Pasta protegida pelo sistema. Escolha outro local (não use /usr)."},
        {Json{{"id", "fld-a"}, {"customPath", (data_root() / "tools" / "v").string()}},
         "Essa é a pasta interna do programa. Escolha outro local."},
        {Json{{"id", "fld-x"}, {"name", "Y"}}, "Pasta não encontrada."},
        {Json{{"id", "fld-a"}, {"customPath", (home / "home" / "B").string()}},
         "Aguarde os itens desta pasta terminarem (download / gravação / render) antes de mudar o local "
         "dela."},
    };
    for (const auto& c : cases) {
        auto answer = call("update_folder", Json{{"args", c.args}});
        EXPECT_EQ(answer ? std::string("ok") : answer.error_text(), c.expected) << c.args.dump();
    }
    EXPECT_EQ(folders_text(), folders_before);
    EXPECT_EQ(library_text(), library_before);
    EXPECT_EQ(media_text("a"), "mine");
    EXPECT_EQ(media_text("busy"), "still being written");
    // The finished item's files must not have gone ahead before the busy one was noticed.
    EXPECT_FALSE(fs::exists(home / "home" / "B" / "Clip"));
    EXPECT_TRUE(events_named("folders://changed").empty());

    // The argument reader refuses what is not a folder change.
    EXPECT_EQ(
        call("delete_folder", Json::parse(R"({"args":{"id":"fld-a","mode":"all"}})")).error_text(),
        "invalid args `args` for command `delete_folder`: unknown variant `all`, expected `keepItems` or "
        "`deleteItems`");
}

// With keepItems the finished item's files go back to the root, while the busy item's files cannot
// be moved under its running job. Both items lose the listing all the same.
TEST_F(FolderCommandsTest, DeletingAFolderAndKeepingItsItems) {
    const fs::path dir = home / "home" / "A";
    set_folders({make_folder("fld-a", dir), make_folder("fld-b")});
    make_job_folder(dir, "Clip", "mine");
    auto busy = item_in("busy", "Busy", "fld-a");
    busy.status = ItemStatus::Processing;
    make_job_folder(dir, "Busy", "busy");
    set_items({item_in("a", "Clip", "fld-a"), busy, item_in("elsewhere", "E", "fld-b")});
    // Stores a filter for the folder to be deleted and one for "fld-z", which names no folder
    // here. Only the first may go, so the deletion must not sweep out every filter it cannot
    // match.
    ASSERT_TRUE(settings::update_app_config([](settings::AppConfig& config) {
        config.ui_prefs.folder_filters["fld-a"] = settings::default_library_filter();
        config.ui_prefs.folder_filters["fld-z"] = settings::default_library_filter();
    }));

    ASSERT_TRUE(call("delete_folder", Json::parse(R"({"args":{"id":"fld-a","mode":"keepItems"}})")));
    // Listing and file location are cleared together, since the files really are at the root now;
    // for the busy item below only the first is cleared.
    EXPECT_EQ(stored("a").folder_id, std::nullopt);
    EXPECT_EQ(stored("a").files_folder_id, std::nullopt);
    EXPECT_EQ(media_text("a"), "mine");
    EXPECT_EQ(qv::testing::read_test_file(content() / "Clip" / "Clip.mp4"), "mine");
    // The busy item leaves the folder's listing but its files stay where its job writes them.
    EXPECT_EQ(stored("busy").folder_id, std::nullopt);
    EXPECT_EQ(stored("busy").files_folder_id, "fld-a");
    EXPECT_TRUE(fs::exists(dir / "Busy" / "Busy.mp4"));
    EXPECT_EQ(stored("elsewhere").folder_id, "fld-b");
    ASSERT_EQ(folders.snapshot_folders().size(), 1u);
    EXPECT_EQ(folders.snapshot_folders()[0].id, "fld-b");
    auto filters = settings::load_app_config().ui_prefs.folder_filters;
    EXPECT_EQ(filters.count("fld-a"), 0u);
    EXPECT_EQ(filters.count("fld-z"), 1u);
    // Removing the filter entry changes the settings, and that is announced once.
    EXPECT_EQ(events_named("ui-prefs://changed").size(), 1u);
    EXPECT_TRUE(deleted.empty());

    // Another folder without a filter entry: the settings are not written again.
    ASSERT_TRUE(call("delete_folder", Json::parse(R"({"args":{"id":"fld-b","mode":"deleteItems"}})")));
    // "elsewhere" is the one item listed in fld-b. The hook only records it, so the folder is
    // removed on the hook's word that the deletion went well.
    EXPECT_EQ(deleted, (std::vector<std::string>{"elsewhere"}));
    // Still 1, counted from the first deletion: fld-b had no filter, so no second event is sent.
    EXPECT_EQ(events_named("ui-prefs://changed").size(), 1u);
    EXPECT_TRUE(folders.snapshot_folders().empty());
}

// The same command with the real item deletion behind it, so files and records do go. The item at
// the root must not be touched.
TEST_F(FolderCommandsTest, DeletingAFolderWithItsItemsDeletesThemAsDeleteItemDoes) {
    const fs::path dir = home / "home" / "A";
    set_folders({make_folder("fld-a", dir)});
    make_job_folder(dir, "Clip", "mine");
    make_job_folder(content(), "Kept", "kept");
    set_items({item_in("a", "Clip", "fld-a"), item_in("kept", "Kept", std::nullopt)});
    // Replaces the recording hook before the call, because the row is built from the hooks as they
    // are at that moment.
    hooks.delete_item = delete_library_item;

    ASSERT_TRUE(call("delete_folder", Json::parse(R"({"args":{"id":"fld-a","mode":"deleteItems"}})")));
    ASSERT_EQ(library.snapshot_items().size(), 1u);
    EXPECT_EQ(library.snapshot_items()[0].id, "kept");
    EXPECT_FALSE(fs::exists(dir / "Clip"));
    EXPECT_TRUE(fs::exists(dir));  // the folder's directory itself stays
    EXPECT_EQ(media_text("kept"), "kept");
    EXPECT_TRUE(folders.snapshot_folders().empty());
}

// A move into a folder and that folder's deletion take turns: the item ends either back at the root or
// refused, never listed in or filed under a folder that is gone.
TEST_F(FolderCommandsTest, AMoveIntoAFolderBeingDeletedNeverStrandsTheItem) {
    // Which thread comes first is not fixed, so the race is run 20 times, each from the same
    // starting state.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(content() / "folders");
        fs::create_directories(content());
        // An earlier round may have left the files as "Clip" or under a numbered name such as
        // "Clip (2)"; the prefix catches both, so clashes do not pile up from round to round.
        for (const auto& entry : fs::directory_iterator(content()))
            if (entry.path().filename().string().starts_with("Clip")) fs::remove_all(entry.path());
        set_folders({make_folder("fld-f")});
        make_job_folder(content(), "Clip", "mine");
        set_items({item_in("a", "Clip", std::nullopt)});
        // The answer is dropped on purpose: the move may succeed or be refused, depending on who
        // comes first, and both are right.
        std::thread mover([&] {
            (void)call("move_item_to_folder", Json::parse(R"({"args":{"itemId":"a","folderId":"fld-f"}})"));
        });
        // A local answer that hides the fixture's list of the same name.
        auto deleted = call("delete_folder", Json::parse(R"({"args":{"id":"fld-f","mode":"keepItems"}})"));
        // Joined before the first ASSERT, because leaving the function with a thread still
        // joinable would end the whole test program.
        mover.join();
        ASSERT_TRUE(deleted) << deleted.error_text();
        // Both orders end at the root. If the move wins, the deletion brings the item back; if the
        // deletion wins, the move finds no folder and the item stays where it was.
        EXPECT_EQ(stored("a").folder_id, std::nullopt);
        EXPECT_EQ(stored("a").files_folder_id, std::nullopt);
        EXPECT_EQ(media_text("a"), "mine");
    }
}

// "fld-gone" is not in the stored list, but its default directory still holds files, so the item
// names a folder that no lookup can find.
TEST_F(FolderCommandsTest, StartUpGivesBackTheItemsOfFoldersThatAreGone) {
    set_folders({make_folder("fld-kept")});
    make_job_folder(content() / "folders" / "fld-gone", "Clip", "mine");
    // Takes the name "Clip" at the root, so the returning files need a number.
    make_job_folder(content(), "Clip", "another");
    make_job_folder(content() / "folders" / "fld-kept", "Kept", "kept");
    set_items({item_in("a", "Clip", "fld-gone"), item_in("k", "Kept", "fld-kept")});
    ASSERT_TRUE(reconcile_library(states, ReconcileMoment::AtStart));
    EXPECT_EQ(stored("a").folder_id, std::nullopt);
    EXPECT_EQ(stored("a").files_folder_id, std::nullopt);
    EXPECT_EQ(*stored("a").file_name, "Clip (2)/Clip.mp4");
    // "mine" and not "another": the item must follow its own files and not take over the folder
    // that has its old name.
    EXPECT_EQ(media_text("a"), "mine");
    EXPECT_EQ(stored("k").folder_id, "fld-kept");
    EXPECT_EQ(media_text("k"), "kept");
}

// Without the hook, removing the folder would leave its items listed in a folder that is gone. The
// command must refuse before it writes anything.
TEST_F(FolderCommandsTest, WithoutTheItemDeletionAFolderWithItemsIsNotDeleted) {
    set_folders({make_folder("fld-a")});
    set_items({item_in("a", "Clip", "fld-a")});
    const std::string before = folders_text();
    hooks.delete_item = nullptr;
    EXPECT_EQ(
        call("delete_folder", Json::parse(R"({"args":{"id":"fld-a","mode":"deleteItems"}})")).error_text(),
        "Não foi possível excluir os itens da pasta: a exclusão de itens não está disponível.");
    EXPECT_EQ(folders_text(), before);
    EXPECT_EQ(stored("a").folder_id, "fld-a");
}

// Runs the remaining rows one after another on the same three items, so each step starts from what
// the one before it left.
TEST_F(FolderCommandsTest, MovingCopyingAndOrganizingThroughTheRows) {
    const fs::path dir = home / "home" / "A";
    set_folders({make_folder("fld-a", dir)});
    make_job_folder(content(), "One", "one");
    make_job_folder(content(), "Two", "two");
    make_job_folder(content(), "Three", "three");
    // A busy item in the middle of the list shows that one refusal does not stop the items after
    // it.
    auto two = item_in("two", "Two", std::nullopt);
    two.status = ItemStatus::Processing;
    set_items({item_in("one", "One", std::nullopt), two, item_in("three", "Three", std::nullopt)});

    auto organized = call("organize_folder_files",
                          Json::parse(R"({"folderId":"fld-a","itemIds":["one","two","three","ghost"]})"));
    ASSERT_TRUE(organized) << organized.error_text();
    // "one" and "three" move, which makes 2. A known item is reported by its title ("Two"), an
    // unknown one by the id that was sent ("ghost").
    EXPECT_EQ(*organized,
              Json::parse(R"({"moved":2,"failed":[)"
                          R"("Two: Aguarde o item terminar (download / gravação / render) antes de mover.",)"
                          R"("ghost: Item não encontrado."]})"));
    EXPECT_EQ(media_text("one"), "one");
    EXPECT_TRUE(fs::exists(dir / "Three" / "Three.mp4"));

    // The two-element array form of the arguments.
    auto moved = call("move_item_to_folder", Json::parse(R"({"args":["one",null]})"));
    // In the array the item comes first and the folder second; null means the root.
    ASSERT_TRUE(moved) << moved.error_text();
    EXPECT_EQ(*moved, Json::parse(R"({"moved":true,"reason":null})"));
    EXPECT_EQ(stored("one").files_folder_id, std::nullopt);
    // A missing folderId also means the root. Being there already is a successful answer with
    // moved false and a reason, not an error.
    auto again = call("move_item_to_folder", Json::parse(R"({"args":{"itemId":"one"}})"));
    EXPECT_EQ(*again, Json::parse(R"({"moved":false,"reason":"O item já está nessa pasta."})"));

    // The answer is the id of the new item, as a plain string.
    auto copied = call("copy_item_to_folder", Json::parse(R"({"args":{"itemId":"one","folderId":"fld-a"}})"));
    ASSERT_TRUE(copied) << copied.error_text();
    ASSERT_TRUE(copied->is_string());
    EXPECT_EQ(media_text(copied->get<std::string>()), "one");

    auto info = call("get_folder_info", Json::parse(R"({"folderId":"fld-a"})"));
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["itemCount"], 2);        // "three" and the copy
    // In bytes: 5 + 5 for "three" and 3 + 5 for the copy make 18.
    EXPECT_EQ((*info)["totalSizeBytes"], 18);  // "three" + "thumb", "one" + "thumb"
    EXPECT_EQ((*info)["path"], dir.string());

    set_folders({make_folder("fld-a", dir), make_folder("fld-new")});
    auto empty = call("organize_folder_files", Json::parse(R"({"folderId":"fld-new","itemIds":[]})"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Json::parse(R"({"moved":0,"failed":[]})"));
    // The directory is made even when there is nothing to move into it.
    EXPECT_TRUE(fs::is_directory(content() / "folders" / "fld-new"));

    // An id that names no folder is refused before anything is created, and never becomes a path.
    const fs::path escape = home / "x" / "org";
    // Joined to a directory, the absolute id would replace it and the ".." ids would climb out of
    // it. All of them must fail as unknown folders before a path is built.
    for (const std::string& id : {std::string("fld-unknown"), escape.string(),
                                  std::string("../../../../x/org"), std::string("../../x/org")}) {
        EXPECT_EQ(call("organize_folder_files", Json{{"folderId", id}, {"itemIds", Json::array({"three"})}})
                      .error_text(),
                  "Pasta não encontrada.")
            << id;
    }
    EXPECT_FALSE(fs::exists(escape));
    EXPECT_FALSE(fs::exists(content() / "folders" / "fld-unknown"));
    EXPECT_FALSE(fs::exists(content().parent_path() / "x"));
    EXPECT_EQ(stored("three").files_folder_id, "fld-a");

    // A plain file stands where a parent directory is needed, so creating "sub" below it fails
    // with the system's "Not a directory".
    qv::testing::write_test_file(home / "home" / "arquivo", "x");
    set_folders({make_folder("fld-a", dir), make_folder("fld-file", home / "home" / "arquivo" / "sub")});
    EXPECT_EQ(call("organize_folder_files", Json::parse(R"({"folderId":"fld-file","itemIds":["three"]})"))
                  .error_text(),
              "A pasta de destino não está acessível: Not a directory");
    // A target that cannot be made leaves the item filed where it was.
    EXPECT_EQ(stored("three").files_folder_id, "fld-a");
}

TEST_F(FolderCommandsTest, CopyingALibraryFileOut) {
    const fs::path outside = home / "home" / "segredo.txt";
    qv::testing::write_test_file(outside, "not library media");
    make_job_folder(content(), "Clip", "mine");
    // The name lies inside the library but the link leads out of it, so a check of the text alone
    // would let the outside file be copied.
    fs::create_symlink(outside, content() / "Clip" / "escape.mp4");
    set_items({item_in("a", "Clip", std::nullopt)});
    const fs::path dest = home / "home" / "saida.mp4";

    ASSERT_TRUE(call("copy_library_file", Json{{"filename", "Clip/Clip.mp4"}, {"destPath", dest.string()}}));
    EXPECT_EQ(qv::testing::read_test_file(dest), "mine");

    const fs::path refused = home / "home" / "nada.mp4";
    EXPECT_EQ(call("copy_library_file", Json{{"filename", "Clip/escape.mp4"}, {"destPath", refused.string()}})
                  .error_text(),
              "path_escape");
    // Climbs out by ".." with no link involved; both ways out give the same answer.
    EXPECT_EQ(
        call("copy_library_file", Json{{"filename", "../home/segredo.txt"}, {"destPath", refused.string()}})
            .error_text(),
        "path_escape");
    // A file that is inside the library but absent has its own answer, with the full path after
    // "missing:".
    EXPECT_EQ(call("copy_library_file", Json{{"filename", "Clip/none.mp4"}, {"destPath", refused.string()}})
                  .error_text(),
              "missing:" + (content() / "Clip" / "none.mp4").string());
    // One check for the three refusals above, which share this destination.
    EXPECT_FALSE(fs::exists(refused));
}

TEST_F(FolderCommandsTest, TheStartUpPassAndTheMediaScope) {
    const fs::path ok = home / "home" / "ok";
    fs::create_directories(ok);
    // Four states: a directory that exists, a custom one that does not, a default one not created
    // yet, and one inside the program's own data.
    set_folders({make_folder("fld-ok", ok), make_folder("fld-missing", home / "home" / "missing"),
                 make_folder("fld-default"), make_folder("fld-secret", data_root() / "auth")});
    // Created so that fld-secret is not reported as missing, and so that its refusal below cannot
    // be explained by an absent directory.
    fs::create_directories(data_root() / "auth");
    // Only the ids of absent directories come back, in stored order, and a default directory
    // counts like a custom one.
    EXPECT_EQ(check_folder_paths(folders), (std::vector<std::string>{"fld-missing", "fld-default"}));
    // The check must leave no probe file behind in the user's directory.
    EXPECT_FALSE(fs::exists(ok / ".quorvanto-write-test"));

    std::vector<fs::path> opened;
    open_folders_to_media(folders, [&](const fs::path& dir) { opened.push_back(dir); });
    // A stored path that would serve the program's secrets is never opened, whoever stored it.
    EXPECT_EQ(opened, (std::vector<fs::path>{ok}));
}

}  // namespace
}  // namespace qv::library
