// Start-up reconciliation, adoption of orphaned job folders and the size backfill on a real content
// folder with real videos (made by Debian's ffmpeg, which also stands in for the tools folder's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>

#include "library/commands.h"
#include "library/item_commands.h"
#include "library/operations.h"
#include "library/reconcile.h"
#include "library_fixture.h"
#include "process/spawn.h"
#include "shell/dispatcher.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;

// 2 s of 64x48 H.264, once per test binary; copies go where a test needs them.
class Videos {
  public:
    // Tests share this one file, so they copy it and leave the original unchanged.
    static const fs::path& mp4() { return instance().m_mp4; }
    static const fs::path& playlist_folder() { return instance().m_live; }

  private:
    // The local static is built on the first call, so ffmpeg runs only in a test run that needs a
    // video, and later calls reuse the result.
    static Videos& instance() {
        static Videos videos;
        return videos;
    }
    Videos() {
        make({"-f", "mp4", m_mp4.string()});
        fs::create_directories(m_live);
        // A list size of 0 keeps every segment in the playlist; the muxer's default would keep
        // only the latest few.
        make({"-f", "hls", "-hls_time", "1", "-hls_list_size", "0", (m_live / "playlist.m3u8").string()});
    }
    // Puts the common input and codec arguments before the caller's output options, since ffmpeg
    // applies options to the next file named after them. A failed run marks the current test as
    // failed but does not stop it.
    void make(std::vector<std::string> output) {
        std::vector<std::string> args{
            "-v",   "error",   "-y",       "-f",     "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2",
            "-c:v", "libx264", "-pix_fmt", "yuv420p"};
        args.insert(args.end(), output.begin(), output.end());
        auto ran = process::run_child(process::SpawnOptions{.program = "/usr/bin/ffmpeg", .args = args});
        if (!ran || ran->code != 0) ADD_FAILURE() << "ffmpeg could not make the test video";
    }
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of declaration.
    qv::testing::TempDir m_dir;
    fs::path m_mp4 = m_dir / "video.mp4";
    fs::path m_live = m_dir / "live";
};

constexpr timespec kFolderTime{1767323045, 0};  // 2026-01-02T03:04:05Z
// The same moment as kFolderTime, in the text form items store. The two must change together.
constexpr const char* kFolderDate = "2026-01-02T03:04:05+00:00";

// Adds to the library fixture a tools folder with an ffmpeg link, an existing content folder, and
// helpers that lay out job folders as the application would find them.
class ReconcileTest : public LibraryTest {
  protected:
    void SetUp() override {
        fs::create_directories(data_root() / "tools");
        fs::create_symlink("/usr/bin/ffmpeg", data_root() / "tools" / "ffmpeg");
        fs::create_directories(content());
    }

    // Creates the parent folders as needed. The copy throws if the file is already there, so each
    // path can be filled once.
    static void put_video(const fs::path& file) {
        fs::create_directories(file.parent_path());
        fs::copy_file(Videos::mp4(), file);
    }
    // Copies the whole playlist folder as "live", so the playlist ends up at live/playlist.m3u8
    // below the job folder, with its segments beside it.
    static void put_playlist(const fs::path& job_folder) {
        fs::create_directories(job_folder);
        fs::copy(Videos::playlist_folder(), job_folder / "live", fs::copy_options::recursive);
    }
    // Sets access and modification time of the entry itself, without following a link. Call it
    // after the folder is filled, because each new entry in a folder changes its modification
    // time.
    static void set_folder_time(const fs::path& entry) {
        const timespec times[2] = {kFolderTime, kFolderTime};
        ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
    }

    // The id also serves as the name; what matters to the tests is the custom path, which says
    // where the folder's files are.
    Folder folder(std::string id, fs::path dir) {
        Folder f;
        f.id = std::move(id);
        f.name = f.id;
        f.color = "c";
        f.icon = "i";
        f.created_at = kFolderDate;
        f.custom_path = dir.string();
        return f;
    }

    // Runs the start-up steps in order. Both lists are loaded first because the later steps work
    // on them; reconciliation comes before adoption, and the size backfill comes last so that it
    // also sees the adopted items. A failed assertion here leaves only this helper, not the
    // calling test.
    void start_up() {
        library.reload_items();
        folders.reload_folders();
        ASSERT_TRUE(reconcile_library(states, ReconcileMoment::AtStart));
        adopt_orphan_job_folders(states);
        backfill_item_dimensions(states);
    }
};

// One start-up over a library that has an item for each kind of repair and a disk that has a
// folder for each adoption rule. The expected list is built by hand and compared with both the
// memory and the file.
TEST_F(ReconcileTest, FixtureContentFolderIsReconciledAndAdoptedAtStart) {
    // This path is not created: it stands for a drive that is not plugged in, so the item stored
    // there must survive although its file cannot be found.
    const fs::path offline = home / "unplugged" / "drive";
    const fs::path own = home / "disk" / "own";
    fs::create_directories(own);
    {
        // The inner block releases the folders' lock before the start-up steps run.
        auto locked = folders.lock_folders();
        // The last folder points at the content folder itself. Its job folders must still be
        // adopted once, and without a folder id.
        locked.list() = {folder("fld-off", offline), folder("fld-own", own),
                         folder("fld-content", content())};
        ASSERT_TRUE(locked.save());
    }

    // The stored library.
    std::vector<LibraryItem> stored;
    // The order of these calls is the stored order, which reconciliation keeps; the expected list
    // below follows it.
    auto add = [&](LibraryItem item) { stored.push_back(std::move(item)); };
    auto done = make_item("done", "Done", "Done/Done.mp4");
    done.thumbnail_file = "Done/Done.jpg";
    add(done);
    // Complete, but with no file on disk: dropped. The next two go as well, one for having no file
    // name and one for a name that climbs out of the content folder.
    add(make_item("missing", "Missing", "Missing/Missing.mp4"));
    add(make_item("nofile", "No file", std::nullopt));
    add(make_item("escape", "Escape", "../outside/x.mp4"));
    auto download = make_item("dl", "Download", "Dl/Dl.mp4", ItemType::Download, ItemStatus::Processing);
    // The address is what lets a cut-off download be queued again; the test after this one covers
    // a download without it.
    download.source_url = "https://example.com/v";
    add(download);
    add(make_item("ed", "Edit", "Ed/Ed.mp4", ItemType::Edit, ItemStatus::Processing));
    add(make_item("up", "Upload", "Up/Up.mp4", ItemType::Upload, ItemStatus::Processing));
    // A processing recording is left as it is, even with no playlist on disk.
    add(make_item("rec", "Recording", "Rec/live/playlist.m3u8", ItemType::Recording, ItemStatus::Processing));
    add(make_item("queued", "Queued", "Queued/Queued.mp4", ItemType::Download, ItemStatus::Queued));
    // An item in error has no file here either, yet it is kept: a missing file drops the complete
    // items only, not the failed ones.
    add(make_item("failed", "Failed", "Failed/Failed.mp4", ItemType::Download, ItemStatus::Error));
    // An interrupted move is judged by its file: "Moved" is put on disk below and becomes
    // complete, "Lost" is not and becomes an error.
    add(make_item("move-ok", "Moved", "Moved/Moved.mp4", ItemType::Upload, ItemStatus::Moving));
    add(make_item("move-lost", "Lost", "Lost/Lost.mp4", ItemType::Upload, ItemStatus::Moving));
    auto away = make_item("away", "Away", "Away/Away.mp4");
    away.folder_id = away.files_folder_id = "fld-off";
    add(away);
    // Names fld-own while its video lies in the content folder. It stays complete, its folder is
    // not adopted as a new item, and it gets no size.
    auto second = make_item("second", "Second", "Second/Second.mp4");
    second.folder_id = second.files_folder_id = "fld-own";
    add(second);
    // Written in the form the store itself uses, so that the file can later be compared as text.
    write_library(library_items_text(stored, JsonForm::Pretty));

    // The disk.
    put_video(content() / "Done" / "Done.mp4");
    qv::testing::write_test_file(content() / "Done" / "Done.jpg", "jpg");
    put_video(home / "outside" / "x.mp4");
    put_video(content() / "Moved" / "Moved.mp4");
    put_video(content() / "Second" / "Second.mp4");  // under the content folder, not in fld-own's directory
    put_video(content() / "Queued" / "Queued.mp4");  // a job folder an item names: not adopted
    put_video(content() / "Talk" / "Talk.mp4");
    qv::testing::write_test_file(content() / "Talk" / "Talk.jpg", "jpg");
    // With two images beside the video, the .jpg is the one expected as thumbnail, not the .webp.
    qv::testing::write_test_file(content() / "Talk" / "Talk.webp", "webp");
    // The video has the folder's name without its number. The new item's title still comes from
    // the folder, "Talk (2)", while its file name points to Talk.mp4.
    put_video(content() / "Talk (2)" / "Talk.mp4");
    // A folder with live/playlist.m3u8 is adopted as a recording instead of an upload.
    put_playlist(content() / "Live");
    put_video(own / "Lib Talk" / "Lib Talk.mp4");
    qv::testing::write_test_file(own / "Lib Talk" / "Lib Talk.png", "png");
    // From here to the locked folder nothing may be adopted: a hidden folder, files lying directly
    // in the content folder, and a folder without a video.
    put_video(content() / ".hidden" / ".hidden.mp4");
    put_video(content() / "Plain.mp4");
    qv::testing::write_test_file(content() / "stray.txt", "x");
    fs::create_directories(content() / "Empty" / "sub");
    // These bytes are not valid UTF-8, so the name could not be stored in the JSON text.
    put_video(content() / "\xff\xfe" / "\xff\xfe.mp4");
    // A link to itself cannot be resolved: asking for its target fails, and the scan must go on to
    // the other entries.
    fs::create_symlink("Loop", content() / "Loop");
    fs::create_symlink(".", content() / "Self");  // a link back to the content folder itself
    fs::create_directories(content() / "Locked");
    // Takes away all rights so that listing fails for an ordinary user. The folder is empty, so a
    // run as root, which ignores the rights, gives the same result.
    fs::permissions(content() / "Locked", fs::perms::none);
    // Done last, after the files are in place: the adopted items take their date from these folder
    // times.
    for (const char* name : {"Talk", "Talk (2)", "Live"}) set_folder_time(content() / name);
    set_folder_time(own / "Lib Talk");

    start_up();
    // Gives the rights back so that the temporary folder can be listed and removed. It runs even
    // if an assertion in start_up failed, since that returns only from the helper.
    fs::permissions(content() / "Locked", fs::perms::owner_all);

    // Adopted items: fresh ids, in the order the system lists the folders, the last one found first.
    auto items = library.snapshot_items();
    std::map<std::string, std::string> adopted_ids;
    // Fresh ids are 36 characters long, the length of a UUID text. The stored ids above are far
    // shorter, so the length alone tells the adopted items apart.
    for (const auto& item : items)
        if (item.id.size() == 36) adopted_ids[item.title] = item.id;
    // Talk, Talk (2), Live and Lib Talk. The map is keyed by title, so two items with the same
    // title would also show here as a wrong count.
    ASSERT_EQ(adopted_ids.size(), 4u);
    std::vector<LibraryItem> adopted;
    // Builds an adopted item as expected: the id is taken from the result because it is not known
    // beforehand, while date, length and size come from the folder time and the test video.
    auto adopt = [&](std::string title, std::string file_name, ItemType type,
                     std::optional<std::string> thumbnail, std::optional<std::string> folder_id) {
        LibraryItem item = make_item(adopted_ids[title], title, file_name, type);
        item.date = kFolderDate;
        item.thumbnail_file = std::move(thumbnail);
        item.duration_seconds = 2.0;
        item.width = 64;
        item.height = 48;
        item.folder_id = item.files_folder_id = std::move(folder_id);
        return item;
    };
    std::map<std::string, LibraryItem> in_content{
        {"Talk", adopt("Talk", "Talk/Talk.mp4", ItemType::Upload, "Talk/Talk.jpg", std::nullopt)},
        {"Talk (2)", adopt("Talk (2)", "Talk (2)/Talk.mp4", ItemType::Upload, std::nullopt, std::nullopt)},
        {"Live", adopt("Live", "Live/live/playlist.m3u8", ItemType::Recording, std::nullopt, std::nullopt)},
    };
    // The order of a directory listing is not defined, so the test lists the same folder again and
    // puts each match in front, as adoption does.
    for (const auto& entry : fs::directory_iterator(content()))
        if (auto found = in_content.find(entry.path().filename().string()); found != in_content.end())
            adopted.insert(adopted.begin(), found->second);
    // The user's folders are scanned after the content folder, so this item ends up at the head of
    // the list.
    adopted.insert(adopted.begin(), adopt("Lib Talk", "Lib Talk/Lib Talk.mp4", ItemType::Upload,
                                          "Lib Talk/Lib Talk.png", "fld-own"));

    std::vector<LibraryItem> expected = adopted;
    // Appends a copy of a stored item with the status it should have now. With sized set, it also
    // carries the size that the backfill read from the video.
    auto kept = [&](std::string id, ItemStatus status, bool sized) {
        auto item =
            *std::find_if(stored.begin(), stored.end(), [&](const LibraryItem& i) { return i.id == id; });
        item.status = status;
        if (sized) {
            item.width = 64;
            item.height = 48;
        }
        expected.push_back(item);
    };
    // Only "done" and "move-ok" get a size: they are complete and their files are found where the
    // items say. "queued" has a video too, but is not complete.
    kept("done", ItemStatus::Complete, true);
    kept("dl", ItemStatus::Queued, false);
    kept("ed", ItemStatus::Queued, false);
    kept("up", ItemStatus::Cancelled, false);
    kept("rec", ItemStatus::Processing, false);
    kept("queued", ItemStatus::Queued, false);
    kept("failed", ItemStatus::Error, false);
    kept("move-ok", ItemStatus::Complete, true);
    kept("move-lost", ItemStatus::Error, false);
    kept("away", ItemStatus::Complete, false);
    kept("second", ItemStatus::Complete, false);

    // File and memory must agree: whatever the steps changed has also been saved.
    EXPECT_EQ(library_text(), library_items_text(expected, JsonForm::Pretty));
    EXPECT_EQ(items, expected);

    // The first announcement is reconciliation's, without the dropped items; the dispatcher was woken.
    auto changed = events_named("library://changed");
    // One from reconciliation and at least one from the steps after it.
    ASSERT_GE(changed.size(), 2u);
    // Of 14 stored items three are dropped, which leaves 11; the adopted ones come only with a
    // later event.
    EXPECT_EQ(changed[0].payload.size(), 11u);
    std::stop_source stop;
    // With no time to wait, this succeeds only if the wake-up is already pending.
    EXPECT_TRUE(library.wake.wait_for(stop.get_token(), std::chrono::milliseconds(0)));
}

// Two downloads were cut off. The one without a source address cannot be started again, so it
// becomes an error and its partial folder is deleted; the one with an address is queued and keeps
// its partial file.
TEST_F(ReconcileTest, ACutOffLiveClipFailsAndLosesItsFolderInsteadOfBeingQueued) {
    auto clip = make_item("clip", "Clip", "Clip/Clip.mp4", ItemType::Download, ItemStatus::Processing);
    auto queued = make_item("dl", "Dl", "Dl/Dl.mp4", ItemType::Download, ItemStatus::Processing);
    queued.source_url = "https://example.com/v";
    write_library(library_items_text({clip, queued}, JsonForm::Pretty));
    qv::testing::write_test_file(content() / "Clip" / "Clip.mp4", "half a clip");
    qv::testing::write_test_file(content() / "Dl" / "Dl.part", "half a download");

    library.reload_items();
    ASSERT_TRUE(reconcile_library(states, ReconcileMoment::AtStart));

    clip.status = ItemStatus::Error;
    queued.status = ItemStatus::Queued;
    EXPECT_EQ(library.snapshot_items(), (std::vector<LibraryItem>{clip, queued}));
    EXPECT_EQ(library_text(), library_items_text({clip, queued}, JsonForm::Pretty));
    EXPECT_FALSE(fs::exists(content() / "Clip"));
    EXPECT_TRUE(fs::exists(content() / "Dl" / "Dl.part"));
}

TEST_F(ReconcileTest, NothingToRepairIsNotSavedButStillAnnouncedAndWakes) {
    write_library(library_items_text({make_item("e", "E", "E/E.mp4", ItemType::Download, ItemStatus::Error)},
                                     JsonForm::Pretty));
    library.reload_items();
    // The file is dated back an hour so that a rewrite would show, however coarse the file
    // system's times are.
    const auto before = fs::last_write_time(library_file()) - std::chrono::hours(1);
    fs::last_write_time(library_file(), before);
    ASSERT_TRUE(reconcile_library(states, ReconcileMoment::AtStart));
    EXPECT_EQ(fs::last_write_time(library_file()), before);
    EXPECT_EQ(events_named("library://changed").size(), 1u);
    std::stop_source stop;
    EXPECT_TRUE(library.wake.wait_for(stop.get_token(), std::chrono::milliseconds(0)));

    // A processing upload alone becomes cancelled in memory, and is written by the next save only.
    write_library(library_items_text(
        {make_item("u", "U", "U/U.mp4", ItemType::Upload, ItemStatus::Processing)}, JsonForm::Pretty));
    library.reload_items();
    ASSERT_TRUE(reconcile_library(states, ReconcileMoment::AfterContentChange));
    // The status differs between memory and file on purpose: cancelling an upload does not by
    // itself count as a repair worth a save.
    EXPECT_EQ(library.snapshot_items()[0].status, ItemStatus::Cancelled);
    EXPECT_NE(library_text().find(R"("status": "processing")"), std::string::npos);
}

// After a change of the content folder a moving item is left alone. Only the start settles it,
// here as an error because its file is missing, and that change is saved.
TEST_F(ReconcileTest, MovesAreSettledOnlyAtStart) {
    write_library(library_items_text({make_item("m", "M", "M/M.mp4", ItemType::Upload, ItemStatus::Moving)},
                                     JsonForm::Pretty));
    library.reload_items();
    ASSERT_TRUE(reconcile_library(states, ReconcileMoment::AfterContentChange));
    EXPECT_EQ(library.snapshot_items()[0].status, ItemStatus::Moving);
    ASSERT_TRUE(reconcile_library(states, ReconcileMoment::AtStart));
    EXPECT_EQ(library.snapshot_items()[0].status, ItemStatus::Error);
    EXPECT_NE(library_text().find(R"("status": "error")"), std::string::npos);
}

// When the content folder cannot be read as a directory, a missing file proves nothing, so no item
// is dropped, not even the one without a file name. The call still succeeds.
TEST_F(ReconcileTest, AContentFolderThatIsNoDirectoryDropsNothing) {
    write_library(library_items_text(
        {make_item("gone", "G", "G/G.mp4"), make_item("nofile", "N", std::nullopt)}, JsonForm::Pretty));
    library.reload_items();
    // The folder has to go first, since a plain file is about to take its path.
    fs::remove_all(content());
    qv::testing::write_test_file(content(), "not a folder");
    EXPECT_TRUE(reconcile_library(states, ReconcileMoment::AtStart));
    EXPECT_EQ(item_ids(), (std::vector<std::string>{"gone", "nofile"}));
}

TEST_F(ReconcileTest, SizesProbedTogetherAreSavedAndAnnouncedOnce) {
    std::vector<LibraryItem> stored;
    for (const char* name : {"A", "B", "C", "D"}) {
        stored.push_back(make_item(name, name, std::string(name) + "/" + name + ".mp4"));
        put_video(content() / name / (std::string(name) + ".mp4"));
    }
    stored.push_back(make_item("gone", "Gone", "Gone/Gone.mp4"));  // no file: never probed
    write_library(library_items_text(stored, JsonForm::Pretty));
    library.reload_items();

    backfill_item_dimensions(states);
    // Four sizes are found, but exactly one event may follow, not one for each video.
    ASSERT_EQ(events_named("library://changed").size(), 1u);
    for (const auto& item : library.snapshot_items()) {
        if (item.id == "gone") continue;
        EXPECT_EQ(item.width, 64) << item.id;
        EXPECT_EQ(item.height, 48) << item.id;
    }
    EXPECT_NE(library_text().find(R"("width": 64)"), std::string::npos);
}

TEST_F(ReconcileTest, AFailedSaveAnswersItsTextWithoutEventOrWakeUp) {
    write_library(library_items_text({make_item("gone", "G", "G/G.mp4")}, JsonForm::Pretty));
    library.reload_items();
    // The directory holds a file, so it cannot be replaced as an empty one could.
    fs::create_directory(content() / "library.json.tmp");  // the store's temporary file cannot be made
    qv::testing::write_test_file(content() / "library.json.tmp" / "x", "x");
    auto reconciled = reconcile_library(states, ReconcileMoment::AtStart);
    ASSERT_FALSE(reconciled);
    EXPECT_TRUE(reconciled.error_text().starts_with("Erro ao salvar library: ")) << reconciled.error_text();
    // The memory is ahead of the file here: the item was dropped from the list before the save
    // failed, and that is not undone.
    EXPECT_TRUE(library.snapshot_items().empty());
    EXPECT_TRUE(events_named("library://changed").empty());
    std::stop_source stop;
    EXPECT_FALSE(library.wake.wait_for(stop.get_token(), std::chrono::milliseconds(0)));
}

// The start-up load on the library's own thread: the page's commands, a start-up task and a copy asked
// for before it ends all get the loaded, reconciled list, and nothing saves or announces a shorter one.
TEST_F(ReconcileTest, WhatAsksForTheListWhileItLoadsGetsTheLoadedList) {
    constexpr std::size_t kItems = 3000;
    std::vector<LibraryItem> stored;
    for (std::size_t i = 0; i < kItems; ++i) {
        const std::string name = "Clipe " + std::to_string(i);
        auto item = make_item("i" + std::to_string(i), name, name + "/" + name + ".mp4");
        item.width = 64;
        item.height = 48;
        // An empty file is enough, because reconciliation only needs the complete item's file to
        // exist.
        qv::testing::write_test_file(content() / *item.file_name, "");
        stored.push_back(std::move(item));
    }
    stored[0].status = ItemStatus::Processing;  // a download cut off by the exit: the reconcile queues it
    stored[0].source_url = "https://example.com/v";
    write_library(library_items_text(stored, JsonForm::Pretty));
    folders.reload_folders();

    // From here until the start-up steps have run, other threads that ask for the list are held.
    library.load_on_worker();
    std::vector<CommandDef> rows = library_commands();
    for (auto& row : item_commands()) rows.push_back(std::move(row));
    Dispatcher dispatcher(states, std::move(rows));
    // Sends a command as the page would and returns a future for its answer. The promise is shared
    // because the reply can come from another thread after this lambda has returned, and because a
    // promise cannot be copied.
    auto post = [&dispatcher](std::string name, Json payload) {
        auto answered = std::make_shared<std::promise<Result<Json>>>();
        auto answer = answered->get_future();
        EXPECT_TRUE(dispatcher.handle_invoke(
            Invocation{std::move(name), std::move(payload), "main",
                       Reply([answered](Result<Json> result) { answered->set_value(std::move(result)); })}));
        return answer;
    };
    auto listed = post("get_library", Json::object());
    auto renamed = post("rename_item", {{"id", "i7"}, {"newTitle", "Renomeado"}});
    // The launch policy forces a real thread. A deferred task would run only when asked for its
    // result and would not test waiting at all.
    auto adopted = std::async(std::launch::async, [this] { adopt_orphan_job_folders(states); });
    auto copied = std::async(std::launch::async, [this] { return library.snapshot_items().size(); });
    // Held for the loading thread, which waits for its start-up steps: nothing can have been answered.
    EXPECT_NE(listed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_NE(renamed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_NE(adopted.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_NE(copied.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    std::size_t seen_by_steps = 0;
    // Supplies the steps the loading thread waits for. The four requests above can be answered
    // only once these have run.
    library.finish_loading([&] {
        seen_by_steps = library.snapshot_items().size();  // the loading thread itself is not held
        EXPECT_TRUE(reconcile_library(states, ReconcileMoment::AtStart));
    });
    // Blocks until the command is answered, so the steps have run by the time their count is
    // checked.
    auto list = listed.get();
    ASSERT_TRUE(list) << list.error_text();
    const Json answered = Json::parse(*written_answer_text(list.value()));
    EXPECT_EQ(seen_by_steps, kItems);
    ASSERT_EQ(answered.size(), kItems);
    EXPECT_EQ(answered[0].at("status"), "queued");  // the reconciled list, not the file as read
    EXPECT_TRUE(renamed.get());
    adopted.get();  // every job folder is an item's: none adopted twice
    EXPECT_EQ(copied.get(), kItems);

    const auto items = library.snapshot_items();
    ASSERT_EQ(items.size(), kItems);
    // Item i7 is still at index 7: loading and reconciling kept the stored order, and the rename
    // that was waiting was applied to the loaded list.
    EXPECT_EQ(items[7].title, "Renomeado");
    // Reading the file again shows that the rename saved the full list, not a partly loaded one.
    reload_library(library);
    EXPECT_EQ(library.snapshot_items().size(), kItems);
    const auto changes = events_named("library://changed");
    EXPECT_FALSE(changes.empty());
    // An event with fewer items would mean that a list was announced before loading had ended.
    for (const auto& change : changes) EXPECT_EQ(change.payload.size(), kItems);
}

// The folder's full name is tried first, then the name with one number suffix less each time:
// "Clip (2) (3)", "Clip (2)", "Clip". The first one with a video wins.
TEST(JobVideoStem, NumberSuffixesComeOffOneAtATime) {
    qv::testing::TempDir dir;
    qv::testing::write_test_file(dir / "Clip (2) (3)" / "Clip.mp4", "v");
    EXPECT_EQ(find_job_video_stem(dir / "Clip (2) (3)", "Clip (2) (3)"), "Clip");
    // Both videos are now in the folder. The longer stem is tried earlier, so it is the answer.
    qv::testing::write_test_file(dir / "Clip (2) (3)" / "Clip (2).mp4", "v");
    EXPECT_EQ(find_job_video_stem(dir / "Clip (2) (3)", "Clip (2) (3)"), "Clip (2)");
    // Only a number in brackets is taken off, so "A (x)" does not lead to "A".
    qv::testing::write_test_file(dir / "A (x)" / "A.mp4", "v");
    EXPECT_EQ(find_job_video_stem(dir / "A (x)", "A (x)"), std::nullopt);
    fs::create_directories(dir / "B" / "B.mp4");  // a folder is no video
    EXPECT_EQ(find_job_video_stem(dir / "B", "B"), std::nullopt);
    EXPECT_EQ(find_job_video_stem(dir / "missing", "missing"), std::nullopt);
}

// A missing path and a path that is no directory are both passed over without an exception, and
// the output list stays as it was.
TEST(ScanJobFolders, UnlistableFoldersGiveNothing) {
    std::vector<LibraryItem> found;
    scan_job_folders("/nonexistent/folder", std::nullopt, {}, found, nullptr);
    scan_job_folders("/dev/null", std::nullopt, {}, found, nullptr);
    EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace qv::library
