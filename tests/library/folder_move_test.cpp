// Moving and copying items between folders, on one file system and onto another one (a tmpfs mounted
// by the test), including a move killed half-way through its copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "library/folder_move.h"
#include "library/item_copy.h"
#include "library/operations.h"
#include "library/reconcile.h"
#include "library_fixture.h"
#include "support/small_tmpfs.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;

// The tests call the move and copy functions directly, without command rows, and check the stored
// item, the files and the announced statuses together. A move within one file system goes straight
// to its result, while one onto another disk first saves the item as moving, copies, commits and
// then deletes the source. The copy observer lets a test look at, or stop, the work in the middle
// of that sequence. Start-up reconciliation then settles an item left as moving.
class FolderMoveTest : public LibraryTest {
  protected:
    // A job folder "Name" with its video, thumbnail, chat and a link that points outside it.
    void make_job_folder(const fs::path& base, const std::string& name) {
        // The exact size, 200000 bytes, is checked after a copy and after a kill, so a cut-off
        // video would show.
        qv::testing::write_test_file(base / name / (name + ".mp4"), std::string(200000, 'v'));
        qv::testing::write_test_file(base / name / (name + ".jpg"), "thumb");
        qv::testing::write_test_file(base / name / "chat.jsonl", "{\"kind\":\"msg\"}\n");
        qv::testing::write_test_file(base / name / "chat-moments.json", "[]");
        // A copy that followed this link would bring a file from outside into the library, so
        // later tests check that it is still a link.
        fs::create_symlink("/etc/hostname", base / name / "outside-link");
    }

    // Leaves both folder ids unset, so the item and its files belong to the root unless the test
    // sets them. No file is created here.
    LibraryItem item_with_files(std::string id, const std::string& name) {
        auto item = make_item(std::move(id), name, name + "/" + name + ".mp4");
        item.thumbnail_file = name + "/" + name + ".jpg";
        return item;
    }

    LibraryItem stored(const std::string& id) {
        for (const auto& item : library.snapshot_items())
            if (item.id == id) return item;
        ADD_FAILURE() << "no item " << id;
        return {};
    }

    // Where the library looks for the item's video.
    fs::path media_of(const LibraryItem& item) {
        // Dereferences without a check, so it may be used only for items that have a file name and
        // a folder that can be found.
        return *item_media_path_in(folders.snapshot_folders(), item, content());
    }

    // Gathers the statuses in the order they were sent, across events. One event carries a list of
    // items, so those with other ids are passed over.
    std::vector<std::string> statuses_announced(const std::string& id) {
        std::vector<std::string> statuses;
        for (const auto& event : events_named("library://changed"))
            for (const auto& item : event.payload)
                if (item["id"] == id) statuses.push_back(item["status"].get<std::string>());
        return statuses;
    }
};

TEST_F(FolderMoveTest, AClashInTheTargetGivesANumberedNameAndTheItemFollows) {
    const fs::path target = home / "destino";
    set_folders({make_folder("fld-1", target)});
    make_job_folder(content(), "Clip");
    // The target's "Clip" holds no video, just an unrelated file. An existing folder is a clash
    // whatever is in it, so nothing is merged into it.
    qv::testing::write_test_file(target / "Clip" / "alheio.txt", "someone else's");
    set_items({item_with_files("a", "Clip")});

    auto outcome = move_item_files(library, folders, "a", "fld-1");
    ASSERT_TRUE(outcome) << outcome.error_text();
    EXPECT_TRUE(outcome->moved);
    EXPECT_EQ(outcome->reason, std::nullopt);
    auto item = stored("a");
    EXPECT_EQ(item.folder_id, "fld-1");
    EXPECT_EQ(item.files_folder_id, "fld-1");
    EXPECT_EQ(item.file_name, "Clip (2)/Clip.mp4");
    EXPECT_EQ(item.thumbnail_file, "Clip (2)/Clip.jpg");
    EXPECT_EQ(media_of(item), target / "Clip (2)" / "Clip.mp4");
    EXPECT_TRUE(fs::exists(media_of(item)));
    EXPECT_FALSE(fs::exists(content() / "Clip"));
    EXPECT_EQ(qv::testing::read_test_file(target / "Clip" / "alheio.txt"), "someone else's");
    // Within one file system nothing is announced before the commit.
    EXPECT_EQ(statuses_announced("a"), (std::vector<std::string>{"complete"}));
    // Looks in the saved file as well as in memory, since a name kept only in memory would be lost
    // at the next start.
    EXPECT_NE(library_text().find("\"fileName\": \"Clip (2)/Clip.mp4\""), std::string::npos);
}

// There are two kinds of refusal: a busy item or one already in place gives a normal outcome with
// a reason, while an unknown item or folder gives an error.
TEST_F(FolderMoveTest, RefusalsAndMovesWithoutFiles) {
    const fs::path target = home / "destino";
    set_folders({make_folder("fld-1", target)});
    make_job_folder(target, "Here");
    auto here = item_with_files("here", "Here");
    here.folder_id = here.files_folder_id = "fld-1";
    auto busy = item_with_files("busy", "Busy");
    busy.status = ItemStatus::Processing;
    auto moving = item_with_files("moving", "Moving");
    moving.status = ItemStatus::Moving;
    auto gone = item_with_files("gone", "Gone");  // its job folder is not on disk
    auto bare = make_item("bare", "Bare", std::nullopt);
    auto orphan = item_with_files("orphan", "Orphan");
    // Its files are filed under a folder that is not stored, so the source cannot be found even
    // though the target, the root, is valid.
    orphan.files_folder_id = "fld-removed";
    set_items({here, busy, moving, gone, bare, orphan});
    const std::string before = library_text();

    const std::string wait = "Aguarde o item terminar (download / gravação / render) antes de mover.";
    EXPECT_EQ(move_item_files(library, folders, "busy", "fld-1")->reason, wait);
    EXPECT_EQ(move_item_files(library, folders, "moving", std::nullopt)->reason, wait);
    EXPECT_EQ(move_item_files(library, folders, "here", "fld-1")->reason, "O item já está nessa pasta.");
    EXPECT_EQ(move_item_files(library, folders, "nobody", "fld-1").error_text(), "Item não encontrado.");
    // "bare" has no files to move, and the target is still checked: otherwise the item would be
    // listed in a folder that does not exist.
    EXPECT_EQ(move_item_files(library, folders, "bare", "fld-x").error_text(),
              "Pasta de destino não encontrada.");
    EXPECT_EQ(move_item_files(library, folders, "orphan", std::nullopt).error_text(),
              "Pasta atual do item não foi encontrada.");
    EXPECT_EQ(library_text(), before);
    EXPECT_TRUE(fs::exists(target / "Here" / "Here.mp4"));

    // Without files on disk only the listing changes.
    for (const char* id : {"gone", "bare"}) {
        auto outcome = move_item_files(library, folders, id, "fld-1");
        ASSERT_TRUE(outcome && outcome->moved) << id;
        EXPECT_EQ(stored(id).folder_id, "fld-1");
        // files_folder_id stays empty because no files went to the folder; only folder_id follows
        // the request.
        EXPECT_EQ(stored(id).files_folder_id, std::nullopt);
    }
}

TEST_F(FolderMoveTest, AMoveToAnotherFileSystemCopiesCommitsThenDeletes) {
    qv::testing::SmallTmpfs disk(qv::testing::kRoomyTmpfsBytes);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    set_folders({make_folder("fld-1", disk.path() / "Biblioteca")});
    make_job_folder(content(), "Clip");
    set_items({item_with_files("a", "Clip")});

    // The source must still be there when the copy is whole and "moving" is on disk.
    bool source_kept_while_copying = true;
    // Runs during the copy, where both must hold at once: the source is there and the saved status
    // is "moving", which is what a restart at this point would need.
    set_copy_observer([&](const fs::path&) {
        source_kept_while_copying = source_kept_while_copying &&
                                    fs::exists(content() / "Clip" / "Clip.mp4") &&
                                    library_text().find("\"status\": \"moving\"") != std::string::npos;
    });
    auto outcome = move_item_files(library, folders, "a", "fld-1");
    // Removed before the ASSERT, which may return early, because the observer refers to a local
    // variable.
    set_copy_observer(nullptr);
    ASSERT_TRUE(outcome) << outcome.error_text();
    EXPECT_TRUE(outcome->moved);
    EXPECT_TRUE(source_kept_while_copying);

    const fs::path moved = disk.path() / "Biblioteca" / "Clip";
    auto item = stored("a");
    EXPECT_EQ(item.status, ItemStatus::Complete);
    EXPECT_EQ(item.files_folder_id, "fld-1");
    EXPECT_EQ(item.file_name, "Clip/Clip.mp4");
    EXPECT_EQ(media_of(item), moved / "Clip.mp4");
    EXPECT_EQ(fs::file_size(moved / "Clip.mp4"), 200000u);
    EXPECT_EQ(qv::testing::read_test_file(moved / "chat.jsonl"), "{\"kind\":\"msg\"}\n");
    // The link is copied as a link, not as the file it points at.
    EXPECT_TRUE(fs::is_symlink(moved / "outside-link"));
    EXPECT_EQ(fs::read_symlink(moved / "outside-link"), fs::path("/etc/hostname"));
    EXPECT_FALSE(fs::exists(content() / "Clip"));
    // The hidden working name used while copying must be gone once the folder has its final name.
    EXPECT_FALSE(fs::exists(disk.path() / "Biblioteca" / ".Clip.qv-copy"));
    // Unlike a move on one file system, this one is announced twice, at the start and at the
    // commit.
    EXPECT_EQ(statuses_announced("a"), (std::vector<std::string>{"moving", "complete"}));
}

TEST_F(FolderMoveTest, TooLittleSpaceOnTheOtherFileSystemChangesNothing) {
    // 200000 bytes would fit easily in 64 MiB, so it is the required reserve that is lacking.
    // About 0.07 GB free is shown as 0.1.
    qv::testing::SmallTmpfs disk(64 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    set_folders({make_folder("fld-1", disk.path() / "Biblioteca")});
    make_job_folder(content(), "Clip");
    set_items({item_with_files("a", "Clip")});
    const std::string before = library_text();

    auto outcome = move_item_files(library, folders, "a", "fld-1");
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error_text().starts_with("Sem espaço em disco suficiente (livre: 0.1 GB)."))
        << outcome.error_text();
    EXPECT_EQ(library_text(), before);
    EXPECT_TRUE(fs::exists(content() / "Clip" / "Clip.mp4"));
    // The folder's directory has been created by then, but no partial copy may stay in it.
    EXPECT_TRUE(fs::is_empty(disk.path() / "Biblioteca"));
}

TEST_F(FolderMoveTest, AMoveKilledDuringItsCopyLeavesTheItemReachable) {
    qv::testing::SmallTmpfs disk(qv::testing::kRoomyTmpfsBytes);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    set_folders({make_folder("fld-1", disk.path() / "Biblioteca")});
    make_job_folder(content(), "Clip");
    set_items({item_with_files("a", "Clip"), item_with_files("b", "Other")});
    make_job_folder(content(), "Other");

    // The pipe tells the parent that the copy has begun, so the kill does not depend on a guessed
    // delay.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child works on its own copy of the memory; the parent sees the child's changes only
    // through the disk, as a new start of the program would.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child does the move and stops for good after its first copied file.
        ::close(ready[0]);
        set_copy_observer([&](const fs::path&) {
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            // pause returns after a handled signal, so the loop keeps the child from going on with
            // the move.
            for (;;) ::pause();
        });
        (void)move_item_files(library, folders, "a", "fld-1");
        ::_exit(3);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own writing end, so if the child ends early the read returns 0 and
    // the test fails at once instead of waiting forever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child ended before copying";
    ::close(ready[0]);
    // SIGKILL cannot be caught, so no clean-up code of the child runs and the disk stays as the
    // copy left it.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    // What the next start finds: the item saved as moving, still naming its untouched source.
    library.reload_items();
    auto item = stored("a");
    EXPECT_EQ(item.status, ItemStatus::Moving);
    EXPECT_EQ(item.files_folder_id, std::nullopt);
    EXPECT_EQ(fs::file_size(content() / "Clip" / "Clip.mp4"), 200000u);
    EXPECT_FALSE(fs::exists(disk.path() / "Biblioteca" / "Clip"));  // only a hidden partial copy

    // The start-up pass has to turn "moving" back into "complete"; otherwise the item would go on
    // being refused as busy.
    ASSERT_TRUE(reconcile_library(states, ReconcileMoment::AtStart));
    for (const char* id : {"a", "b"}) {
        auto settled = stored(id);
        EXPECT_EQ(settled.status, ItemStatus::Complete) << id;
        EXPECT_TRUE(fs::exists(media_of(settled))) << id;
    }
    // And it moves normally afterwards.
    auto outcome = move_item_files(library, folders, "a", "fld-1");
    ASSERT_TRUE(outcome && outcome->moved);
    EXPECT_TRUE(fs::exists(media_of(stored("a"))));
    // The name is "Clip" and not "Clip (2)": what the killed copy left behind does not count as a
    // clash.
    EXPECT_EQ(media_of(stored("a")), disk.path() / "Biblioteca" / "Clip" / "Clip.mp4");
}

// The copy is an item of its own: it keeps the markers, but not the links to other items or the
// automation.
TEST_F(FolderMoveTest, CopyingAnItem) {
    const fs::path target = home / "destino";
    set_folders({make_folder("fld-1", target)});
    make_job_folder(content(), "Clip");
    auto original = item_with_files("a", "Clip");
    original.markers.push_back({"m1", "canal", "nick", "texto", 12.5, "2026-01-02T03:04:05+00:00"});
    original.co_extract_ids = {"x"};
    original.automation = ItemAutomation{};
    set_items({original});

    auto to_root = copy_item_to_folder(library, folders, "a", std::nullopt);
    ASSERT_TRUE(to_root) << to_root.error_text();
    auto copy = stored(*to_root);
    // "Clip" is taken by the original in the same place, so both the title and the job folder get
    // the number 2.
    EXPECT_EQ(copy.title, "Clip (2)");
    EXPECT_EQ(copy.file_name, "Clip (2)/Clip.mp4");
    EXPECT_EQ(copy.thumbnail_file, "Clip (2)/Clip.jpg");
    EXPECT_EQ(copy.folder_id, std::nullopt);
    EXPECT_EQ(copy.markers, original.markers);
    EXPECT_TRUE(copy.co_extract_ids.empty());
    EXPECT_EQ(copy.automation, std::nullopt);
    EXPECT_EQ(library.snapshot_items().front().id, copy.id);
    EXPECT_TRUE(fs::exists(content() / "Clip (2)" / "chat.jsonl"));
    // chat-moments.json is left out of the copy, while chat.jsonl beside it is taken along.
    EXPECT_FALSE(fs::exists(content() / "Clip (2)" / "chat-moments.json"));
    EXPECT_TRUE(fs::is_symlink(content() / "Clip (2)" / "outside-link"));
    EXPECT_TRUE(fs::exists(content() / "Clip" / "chat-moments.json"));  // the original keeps its own

    auto to_folder = copy_item_to_folder(library, folders, "a", "fld-1");
    ASSERT_TRUE(to_folder) << to_folder.error_text();
    // Titles and job folders are numbered apart. The library already has "Clip" and "Clip (2)", so
    // the title gets 3; the empty target gets "Clip (2)", so a copy's folder starts at 2 even
    // without a clash.
    EXPECT_EQ(stored(*to_folder).title, "Clip (3)");
    EXPECT_EQ(media_of(stored(*to_folder)), target / "Clip (2)" / "Clip.mp4");
    EXPECT_TRUE(fs::exists(target / "Clip (2)" / "Clip.mp4"));
}

TEST_F(FolderMoveTest, CopyRefusals) {
    auto queued = item_with_files("queued", "Q");
    queued.status = ItemStatus::Queued;
    auto bare = make_item("bare", "Bare", std::nullopt);
    // The first part of this path is "..", so taking it for a job folder would copy the library's
    // parent directory.
    auto climbing = make_item("climbing", "C", "../escape.mp4");
    auto gone = item_with_files("gone", "Gone");
    set_items({queued, bare, climbing, gone});
    const std::string before = library_text();
    EXPECT_EQ(copy_item_to_folder(library, folders, "nobody", std::nullopt).error_text(),
              "Item não encontrado.");
    // The queued item has no files on disk either, but its status is what gets reported, so that
    // check comes first.
    EXPECT_EQ(copy_item_to_folder(library, folders, "queued", std::nullopt).error_text(),
              "Só é possível copiar um item já finalizado.");
    EXPECT_EQ(copy_item_to_folder(library, folders, "bare", std::nullopt).error_text(),
              "Item sem arquivo associado.");
    EXPECT_EQ(copy_item_to_folder(library, folders, "climbing", std::nullopt).error_text(),
              "Caminho do item inesperado.");
    EXPECT_EQ(copy_item_to_folder(library, folders, "gone", std::nullopt).error_text(),
              "Arquivos do item não foram encontrados.");
    EXPECT_EQ(library_text(), before);
    EXPECT_FALSE(fs::exists(content() / "Gone (2)"));
}

TEST(FolderMoveHelpers, NamesAndErrors) {
    EXPECT_EQ(replace_first_path_component("Old/Old.mp4", "Old (2)"), "Old (2)/Old.mp4");
    // Either kind of slash ends the first part. Only that first separator becomes "/", and the
    // rest keeps its backslash.
    EXPECT_EQ(replace_first_path_component("Old\\live\\playlist.m3u8", "N"), "N/live\\playlist.m3u8");
    EXPECT_EQ(replace_first_path_component("Old", "N"), "N");
    // The same error number may come in either category, and both must lead to copying.
    EXPECT_TRUE(is_cross_device_error(std::error_code(EXDEV, std::generic_category())));
    EXPECT_TRUE(is_cross_device_error(std::error_code(EXDEV, std::system_category())));
    // EEXIST is a plain failure: copying then would delete a job folder for nothing.
    EXPECT_FALSE(is_cross_device_error(std::error_code(EEXIST, std::generic_category())));

    qv::testing::TempDir dir;
    EXPECT_EQ(find_free_folder_name(dir.path(), "Name"), "Name");
    qv::testing::write_test_file(dir / "Name", "a plain file counts");
    fs::create_directory(dir / "Name (2)");
    EXPECT_EQ(find_free_folder_name(dir.path(), "Name"), "Name (3)");
    // With "Name", "Name (2)" and now 3 to 999 taken, the search gives up with no name instead of
    // trying 1000.
    for (int n = 3; n <= 999; ++n) fs::create_directory(dir / ("Name (" + std::to_string(n) + ")"));
    EXPECT_EQ(find_free_folder_name(dir.path(), "Name"), std::nullopt);
}

}  // namespace
}  // namespace qv::library
