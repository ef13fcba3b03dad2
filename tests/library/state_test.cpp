// The shared library operations on a real "library.json" in a temporary content folder: add, update,
// marks, announcements, progress, path resolution, the close handler's cancel, the wake-up.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "library/library_json_move.h"
#include "library/neighbours.h"
#include "library/operations.h"
#include "library_fixture.h"
#include "records/clock.h"
#include "shell/app_state.h"
#include "shell/window_events.h"
#include "support/read_only_folder.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;

// Lists the copies of a damaged library file, recognised by their name prefix. The order is that
// of the directory, so callers rely only on the count or on a single copy. The folder must exist,
// or the iterator throws.
std::vector<fs::path> kept_aside_copies(const fs::path& folder) {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("library.json.corrupt-"))
            copies.push_back(entry.path());
    return copies;
}

using qv::testing::private_mounts;
using qv::testing::run_with_read_only_folder;

TEST_F(LibraryTest, AddPutsTheItemFirstSavesAndAnnounces) {
    // The storage figures follow every announcement, with the same list.
    std::vector<std::size_t> storage_sizes;
    // The hook is shared by the whole process and refers to a local vector, which is why the test
    // clears it again at its end.
    neighbour_calls().emit_storage_stats = [&](const std::vector<ItemMedia>& media) {
        storage_sizes.push_back(media.size());
    };
    ASSERT_TRUE(add_library_item(library, make_item("1", "A", "A/A.mp4")));
    ASSERT_TRUE(add_library_item(library, make_item("2", "B", "B/B.mp4")));
    // New items go to the front, so the second one added is listed first.
    EXPECT_EQ(item_ids(), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(library_text(), library_items_text(library.snapshot_items(), JsonForm::Pretty));

    auto changed = events_named("library://changed");
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].payload.size(), 1u);
    // The event has the same content as the file, but in compact form.
    EXPECT_EQ(dump_compact(changed[1].payload),
              library_items_text(library.snapshot_items(), JsonForm::Compact));
    // Each storage call saw the list as it was after its own add: one item, then two.
    EXPECT_EQ(storage_sizes, (std::vector<std::size_t>{1, 2}));
    neighbour_calls().emit_storage_stats = nullptr;
}

// A failed save must undo the add: the caller gets the system's error text, the memory still holds
// only the old item, and no event is sent.
TEST_F(LibraryTest, ReadOnlyContentFolderRefusesTheAddAndKeepsNoItemInMemory) {
    fs::create_directories(content());
    ASSERT_TRUE(add_library_item(library, make_item("old", "Old", "Old/Old.mp4")));
    const std::string before = library_text();
    // Cleared before the child process is started, because the child inherits a copy of this list
    // and reports its length.
    events.clear();
    // The body runs in a child process, so the read-only mount and the failed add do not touch
    // this process. What the child reports is matched against the expression below.
    EXPECT_EXIT(run_with_read_only_folder(content(),
                                          [&]() -> std::string {
                                              auto added =
                                                  add_library_item(library, make_item("new", "N", "N/N.mp4"));
                                              std::string report = added ? "saved" : added.error_text();
                                              report += " | items:";
                                              for (const auto& id : item_ids()) report += " " + id;
                                              report += " | events: " + std::to_string(events.size());
                                              return report;
                                          }),
                ::testing::ExitedWithCode(0),
                "^Erro ao salvar library: Read-only file system \\| items: old \\| events: 0$");
    // The content folder is shared with the child, so this shows that the file on disk was left as
    // it was.
    EXPECT_EQ(library_text(), before);
}

TEST_F(LibraryTest, DamagedFileIsKeptAsideBeforeTheFirstSaveOnly) {
    // The first entry lacks required fields and is skipped on loading; the second is whole and is
    // kept.
    const std::string damaged =
        R"([{"id":"bad"},{"id":"a","title":"A","type":"download","status":"complete","date":"d"}])";
    write_library(damaged);
    library.reload_items();
    ASSERT_EQ(item_ids(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(kept_aside_copies(content()).empty());  // loading writes nothing

    // This save replaces the damaged text, and with it the skipped entry, so the file as found
    // must be copied beforehand.
    ASSERT_TRUE(add_library_item(library, make_item("b", "B", "B/B.mp4")));
    auto copies = kept_aside_copies(content());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(qv::testing::read_test_file(copies[0]), damaged);
    EXPECT_EQ(item_ids(), (std::vector<std::string>{"b", "a"}));

    ASSERT_TRUE(add_library_item(library, make_item("c", "C", "C/C.mp4")));
    // Still one copy: the file now holds what the first save wrote, so there is nothing more to
    // keep.
    EXPECT_EQ(kept_aside_copies(content()).size(), 1u);
}

// Marks and updates differ for an unknown id: a mark still announces the list, while an update
// answers false and announces nothing. Neither writes the file.
TEST_F(LibraryTest, UpdatesAndMarksSaveOnlyWhatTheyFind) {
    // No item with the id: nothing saved (no file appears), the list is still announced.
    ASSERT_TRUE(mark_item_error(library, "nobody"));
    EXPECT_FALSE(fs::exists(library_file()));
    EXPECT_EQ(events_named("library://changed").size(), 1u);

    ASSERT_TRUE(add_library_item(library,
                                 make_item("1", "A", "A/A.mp4", ItemType::Download, ItemStatus::Processing)));
    ASSERT_TRUE(mark_item_cancelled(library, "1"));
    EXPECT_EQ(library.snapshot_items()[0].status, ItemStatus::Cancelled);
    ASSERT_TRUE(mark_item_error(library, "1"));
    EXPECT_NE(library_text().find(R"("status": "error")"), std::string::npos);

    events.clear();
    auto missing = update_library_item(library, "nobody", [](LibraryItem& item) { item.title = "X"; });
    ASSERT_TRUE(missing);
    // Not finding the item is a successful answer with the value false, not an error.
    EXPECT_FALSE(*missing);
    EXPECT_TRUE(events.empty());
    auto found = update_library_item(library, "1", [](LibraryItem& item) { item.width = 1920; });
    ASSERT_TRUE(found);
    EXPECT_TRUE(*found);
    EXPECT_NE(library_text().find(R"("width": 1920)"), std::string::npos);
    EXPECT_EQ(events_named("library://changed").size(), 1u);
}

// Two changes that announce at once: the copy taken first can reach the announcer last, and is then
// dropped instead of leaving the page on the older list.
TEST_F(LibraryTest, AnOlderCopyOfTheListIsNeverAnnouncedAfterANewerOne) {
    ASSERT_TRUE(add_library_item(library, make_item("1", "A", "A/A.mp4")));
    // Takes the list together with its stamp before the change, as a slow thread would hold it.
    auto older = library.stamped_announcement();
    ASSERT_TRUE(update_library_item(library, "1", [](LibraryItem& item) { item.title = "B"; }));
    events.clear();
    // The update has already announced a newer stamp, so this one is dropped without an event.
    announce_stamped(library, older);
    EXPECT_TRUE(events.empty());
    // A fresh copy still goes out, so dropping the old one did not block later announcements.
    announce_library(library);
    auto changed = events_named("library://changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload[0].at("title"), "B");
}

// With the library's worker, changes from many threads return once saved; the events that follow never
// go back to an older list, and the last one is the list as saved.
TEST_F(LibraryTest, OnTheWorkerABurstOfChangesEndsOnTheLastListAndNeverGoesBack) {
    announce_on_worker(library);
    ASSERT_TRUE(add_library_item(library, make_item("1", "0", "A/A.mp4")));
    int counter = 0;  // changed under the library's lock only
    std::vector<std::thread> changers;
    // Four threads make 25 changes each. The counter is raised inside the update, under the lock,
    // so the titles 1 to 100 follow the order in which the list changed.
    for (int t = 0; t < 4; ++t)
        changers.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                ASSERT_TRUE(update_library_item(
                    library, "1", [&](LibraryItem& item) { item.title = std::to_string(++counter); }));
        });
    for (auto& changer : changers) changer.join();
    // Waits until the worker has sent what is pending. The threads must be joined first, or more
    // could be asked for afterwards.
    library.announcer()->drain();

    auto changed = events_named("library://changed");
    ASSERT_FALSE(changed.empty());
    // At most one event for the add and one for each of the 100 updates. The worker may skip lists
    // that a newer one has overtaken, so there can be fewer.
    EXPECT_LE(changed.size(), 101u);
    int last = -1;
    for (const auto& event : changed) {
        const int title = std::stoi(event.payload[0].at("title").get<std::string>());
        // A lower number would mean that the page was sent back to an older list.
        EXPECT_GE(title, last);
        last = title;
    }
    EXPECT_EQ(last, 100);
    EXPECT_EQ(dump_compact(changed.back().payload),
              library_items_text(library.snapshot_items(), JsonForm::Compact));
    EXPECT_EQ(library_text(), library_items_text(library.snapshot_items(), JsonForm::Pretty));
    EXPECT_EQ(events_named("library://changed").size(), changed.size());  // nothing left to come
}

// With the library's worker, a save's announcement is made while the disk writes and sent once the save
// is durable: one event per change (the change's own ask after its save adds none), none for a save
// that failed.
TEST_F(LibraryTest, OnTheWorkerASaveIsAnnouncedOnceWhenDurable) {
    announce_on_worker(library);
    ASSERT_TRUE(add_library_item(library, make_item("1", "A", "A/A.mp4")));
    // Without this wait the event of the add could arrive after the list is cleared and be counted
    // as the update's.
    library.announcer()->drain();
    events.clear();
    std::string saved_when_announced;
    // Replaces the fixture's sink to read the file at the very moment the event is sent. It runs
    // on the worker's thread, so the event list is changed under its mutex.
    set_event_sink([&](std::string name, Json payload) {
        if (name == "library://changed") saved_when_announced = library_text();
        std::lock_guard lock(events_mutex);
        events.push_back({std::move(name), std::move(payload)});
    });
    ASSERT_TRUE(update_library_item(library, "1", [](LibraryItem& item) { item.title = "B"; }));
    library.announcer()->drain();
    auto changed = events_named("library://changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload[0].at("title"), "B");
    // The new title was already in the file when the event went out, so the announcement did not
    // run ahead of the disk.
    EXPECT_NE(saved_when_announced.find(R"("title": "B")"), std::string::npos);
}

// The event's text is the saved text made compact when nothing changed since the save, and the list's own
// text when something did without a save.
TEST_F(LibraryTest, OnTheWorkerTheEventTextIsTheListsCompactText) {
    announce_on_worker(library);
    std::vector<std::string> texts;
    // This sink gets the event as text, before any parsing, so spacing and escapes can be compared
    // exactly.
    auto previous = set_state_event_sink([&](const std::string& name, std::string text) {
        if (name == "library://changed") texts.push_back(std::move(text));
    });
    // The title and the path have quotes, a backslash and a colon followed by a space. Making the
    // text compact must remove spaces between tokens but not those inside strings.
    ASSERT_TRUE(add_library_item(library, make_item("1", "A \"quoted\": \\", "x: y/A.mp4")));
    library.announcer()->drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], library_items_text(library.snapshot_items(), JsonForm::Compact));

    // The lock is held only until the end of this statement. The title changes without a save, so
    // the text kept from the last save no longer fits the list.
    library.lock_items().list()[0].title = "unsaved";
    announce_library(library);
    library.announcer()->drain();
    // The sink refers to the local vector and has to be replaced before the test ends.
    set_state_event_sink(std::move(previous));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find(R"("title":"unsaved")"), std::string::npos);
    EXPECT_EQ(texts[1], library_items_text(library.snapshot_items(), JsonForm::Compact));
}

TEST_F(LibraryTest, OnTheWorkerAFailedSaveIsNotAnnounced) {
    // Added while the folder is still writable, so that the child has an item to rename.
    ASSERT_TRUE(add_library_item(library, make_item("1", "A", "A/A.mp4")));
    EXPECT_EXIT(run_with_read_only_folder(content(),
                                          [&]() -> std::string {
                                              events.clear();
                                              announce_on_worker(library);  // in the child: no thread is lost
                                              auto renamed = update_library_item(
                                                  library, "1", [](LibraryItem& item) { item.title = "C"; });
                                              // Gives the worker the chance to send what it holds;
                                              // without this, an event sent wrongly could come
                                              // after the count.
                                              library.announcer()->drain();
                                              return (renamed ? std::string("saved") : renamed.error_text()) +
                                                     " | events: " + std::to_string(events.size());
                                          }),
                ::testing::ExitedWithCode(0),
                "^Erro ao salvar library: Read-only file system \\| events: 0$");
}

// A change saved behind returns at once; the list's worker writes it, in the order of the saves around
// it, so the file never goes back to an older list and ends on the last one (the state's end waits for
// the worker).
TEST_F(LibraryTest, ChangesSavedBehindReachTheFileInOrderWithTheOtherSaves) {
    fs::create_directories(content());
    // Reads the number in the title straight from the file, which works because the list has a
    // single item. It gives -1 when there is no title yet.
    const auto saved_title_number = [&] {
        const std::string text = library_text();
        const std::string key = "\"title\": \"";
        const auto at = text.find(key);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
    };
    std::string last_saved;
    {
        // A state of its own, in an inner block: leaving the block destroys it, and that waits for
        // the saves still pending.
        LibraryState behind(records::StoreLocation::fixed(content()));
        ASSERT_TRUE(add_library_item(behind, make_item("1", "0", "A/A.mp4")));
        int counter = 0;  // changed under the list's lock only
        std::vector<std::thread> changers;
        for (int t = 0; t < 4; ++t)
            changers.emplace_back([&, t] {
                for (int i = 0; i < 20; ++i) {
                    // Every third change waits for the disk and the others are saved behind.
                    // Adding the thread number shifts the pattern, so that both kinds meet: of 80
                    // changes, 27 wait and 53 do not.
                    if ((i + t) % 3 == 0) {
                        int mine = 0;
                        ASSERT_TRUE(update_library_item(behind, "1", [&](LibraryItem& item) {
                            mine = ++counter;
                            item.title = std::to_string(mine);
                        }));
                        // Answered once on disk: the file holds this change or a later one.
                        EXPECT_GE(saved_title_number(), mine);
                        continue;
                    }
                    // The lock lasts to the end of this round of the loop, so the change and its
                    // place in the order of saves belong together.
                    auto locked = behind.lock_items();
                    locked.list()[0].title = std::to_string(++counter);
                    locked.save_behind();
                }
            });
        for (auto& changer : changers) changer.join();
        // All threads have ended, so this is certainly the last change. It is saved behind on
        // purpose: only the end of the state makes sure that it reaches the disk.
        auto locked = behind.lock_items();
        locked.list()[0].title = "last";
        locked.save_behind();
        // Taken under the same lock, so it is the text of exactly the list that was handed to the
        // worker.
        last_saved = library_items_text(locked.list(), JsonForm::Pretty);
    }
    EXPECT_EQ(library_text(), last_saved);
    // A second state reads the file from scratch, which shows that it is a whole, loadable
    // library.
    LibraryState reread(records::StoreLocation::fixed(content()));
    reread.reload_items();
    ASSERT_EQ(reread.snapshot_items().size(), 1u);
    EXPECT_EQ(reread.snapshot_items()[0].title, "last");
}

// A waited save is on disk when it answers, with every change made before it, also those saved behind.
TEST_F(LibraryTest, AWaitedSaveCarriesTheChangesSavedBehindBeforeIt) {
    ASSERT_TRUE(add_library_item(library, make_item("1", "A", "A/A.mp4")));
    ASSERT_TRUE(add_library_item(library, make_item("2", "B", "B/B.mp4")));
    {
        auto locked = library.lock_items();
        // Index 1 is item "1", because the item added last stands first.
        locked.list()[1].title = "A behind";
        locked.save_behind();
    }
    // Changes the other item, so the file can hold both titles only if this save took the whole
    // current list.
    ASSERT_TRUE(update_library_item(library, "2", [](LibraryItem& item) { item.title = "B waited"; }));
    const std::string text = library_text();
    EXPECT_NE(text.find("A behind"), std::string::npos);
    EXPECT_NE(text.find("B waited"), std::string::npos);
}

// JSON has no NaN, so an unknown progress is sent as null. The float 0.1f must appear as 0.1;
// widened to double it would print as 0.10000000149011612.
TEST_F(LibraryTest, ProgressEvents) {
    emit_library_progress("x", std::string("00:42"), 37.5f);
    emit_library_progress("y", std::nullopt, std::nanf(""));
    emit_library_progress("z", std::nullopt, 0.1f);
    auto progress = events_named("library://progress");
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(dump_compact(progress[0].payload), R"({"id":"x","progress":37.5,"eta":"00:42"})");
    EXPECT_EQ(dump_compact(progress[1].payload), R"({"id":"y","progress":null,"eta":null})");
    EXPECT_EQ(dump_compact(progress[2].payload), R"({"id":"z","progress":0.1,"eta":null})");
}

// An item's own folder is tried first, but only a file that exists there is used; in all other
// accepted cases the answer is the path below the content folder, whether or not it exists.
TEST_F(LibraryTest, LibraryPathsResolveBelowTheItemsFolderOrTheContentFolder) {
    const fs::path own = home / "disk" / "D";
    fs::create_directories(own);
    {
        auto locked = folders.lock_folders();
        Folder folder;
        folder.id = "fld-1";
        // The blanks around the path are deliberate: they must be trimmed before it is used.
        folder.custom_path = "  " + own.string() + "  ";
        locked.list().push_back(folder);
    }
    auto item = make_item("1", "Clip", "Clip/Clip.mp4");
    item.files_folder_id = "fld-1";
    ASSERT_TRUE(add_library_item(library, item));

    // The folder's file is missing: the content folder's path.
    EXPECT_EQ(resolve_library_path(states, "Clip/Clip.mp4").value_or({}), content() / "Clip/Clip.mp4");
    qv::testing::write_test_file(own / "Clip" / "Clip.mp4", "v");
    EXPECT_EQ(resolve_library_path(states, "Clip/Clip.mp4").value_or({}), own / "Clip/Clip.mp4");
    // No item has this job folder, so the content folder answers although the file is missing.
    EXPECT_EQ(resolve_library_path(states, "Other/x.mp4").value_or({}), content() / "Other/x.mp4");

    // A path that leaves the library is refused, with the path in the message as it was given. The
    // empty path counts as outside too.
    for (const char* outside : {"../../etc/passwd", "/etc/passwd", "Clip/../../x", ""}) {
        auto refused = resolve_library_path(states, outside);
        ASSERT_FALSE(refused) << outside;
        EXPECT_EQ(refused.error_text(), std::string("Caminho fora da biblioteca: ") + outside);
    }
}

// Items are looked up by an index of the list kept until the list changes: every change is seen.
TEST_F(LibraryTest, LookupsByIdAndJobFolderFollowEveryChangeOfTheList) {
    ASSERT_TRUE(add_library_item(library, make_item("a", "A", "A/A.mp4")));
    ASSERT_TRUE(add_library_item(library, make_item("b", "B", "B/B.mp4")));
    const auto title_of = [&](const char* id) {
        auto item = library.find_item(id);
        return item ? item->title : std::string("-");
    };
    EXPECT_EQ(title_of("a"), "A");
    // The item exists but names no folder for its files, so there is no folder id to give.
    EXPECT_EQ(library.files_folder_of_job("A"), std::nullopt);
    {
        // The list goes from b, a to c, b, a, and then to c, a. Positions, titles and files all
        // change under one lock, so an index kept from the lookups above would now be wrong.
        auto locked = library.lock_items();
        auto& items = locked.list();
        items.insert(items.begin(), make_item("c", "C", "A/A (c).mp4"));  // the others move down
        items.back().title = "A renomeado";
        // Item a now has a folder id, but c stands before it with the same job folder "A" and has
        // none, so the lookup below still gives nothing.
        items.back().files_folder_id = "fld-1";
        items.erase(
            std::find_if(items.begin(), items.end(), [](const LibraryItem& item) { return item.id == "b"; }));
    }
    EXPECT_EQ(title_of("a"), "A renomeado");
    EXPECT_EQ(title_of("b"), "-");
    EXPECT_EQ(title_of("c"), "C");
    // The first item of a job folder answers for it, as the list is ordered.
    EXPECT_EQ(library.files_folder_of_job("A"), std::nullopt);
    EXPECT_EQ(library.files_folder_of_job("B"), std::nullopt);
    ASSERT_TRUE(library.lock_items().save());
    // Replaces the whole list from the file, after which lookups have to use the new entries.
    library.reload_items();
    EXPECT_EQ(title_of("a"), "A renomeado");
    {
        auto locked = library.lock_items();
        // With c gone, a is the first item of job folder "A", and its folder id becomes the
        // answer.
        locked.list().erase(locked.list().begin());
    }
    EXPECT_EQ(library.files_folder_of_job("A"), "fld-1");
    EXPECT_EQ(find_library_item(library, "c"), std::nullopt);
}

// The stored name "Clip/Clip.mp4" has no folder in it, so two items in different places could
// answer to the same name. A new job folder therefore avoids the names that items use as well as
// those on disk.
TEST_F(LibraryTest, ANewJobFolderTakesNoNameThatAnItemsFilesUseInAFolder) {
    const fs::path own = home / "disk" / "D";
    {
        auto locked = folders.lock_folders();
        Folder folder;
        folder.id = "fld-1";
        folder.custom_path = own.string();
        locked.list().push_back(folder);
    }
    auto moved = make_item("1", "Clip", "Clip/Clip.mp4");
    moved.files_folder_id = "fld-1";
    ASSERT_TRUE(add_library_item(library, moved));
    qv::testing::write_test_file(own / "Clip" / "Clip.mp4", "v");
    fs::create_directories(content());

    // "Clip" is free in the content folder, yet the moved item's files answer to it.
    const auto folder = create_item_job_folder(library, content(), "Clip", "Erro");
    ASSERT_TRUE(folder) << folder.error_text();
    EXPECT_EQ(*folder, "Clip (2)");
    EXPECT_TRUE(fs::is_directory(content() / "Clip (2)"));
    ASSERT_TRUE(add_library_item(library, make_item("2", "Clip (2)", "Clip (2)/Clip (2).mp4")));
    // The older item's path still leads to its own file after the new item was added.
    EXPECT_EQ(resolve_library_path(states, "Clip/Clip.mp4").value_or({}), own / "Clip/Clip.mp4");
    // A name that neither the disk nor an item uses is taken unchanged.
    EXPECT_EQ(create_item_job_folder(library, content(), "Outro", "Erro").value_or(""), "Outro");
}

TEST_F(LibraryTest, ClosingTheMainWindowCancelsInterruptedJobsWithoutAnEvent) {
    states.emplace<AppState>();
    // One processing item for each of these types, with the type's stored name as its id, so the
    // checks below can look them up by type.
    for (auto type : {ItemType::Download, ItemType::Recording, ItemType::Edit, ItemType::Upload})
        ASSERT_TRUE(
            add_library_item(library, make_item(std::string(records::enum_spec<ItemType>().name_of(type)),
                                                "T", std::nullopt, type, ItemStatus::Processing)));
    ASSERT_TRUE(add_library_item(library, make_item("done", "D", "D/D.mp4")));
    // The adds above announced themselves; only what the close handler sends may count.
    events.clear();
    std::vector<std::string> closed;
    // The host is a pair of calls, one that lists the window labels and one that closes a window.
    // The handler closes the others but does not ask for "main" to be closed.
    handle_main_close_request(states, WindowHost{[] {
                                                     return std::vector<std::string>{"main", "other"};
                                                 },
                                                 [&](const std::string& label) { closed.push_back(label); }});
    std::map<std::string, ItemStatus> statuses;
    for (const auto& item : library.snapshot_items()) statuses[item.id] = item.status;
    EXPECT_EQ(statuses["download"], ItemStatus::Cancelled);
    EXPECT_EQ(statuses["edit"], ItemStatus::Cancelled);
    EXPECT_EQ(statuses["upload"], ItemStatus::Cancelled);
    // Recordings are left processing here, unlike the other three types.
    EXPECT_EQ(statuses["recording"], ItemStatus::Processing);
    EXPECT_EQ(statuses["done"], ItemStatus::Complete);
    // The cancelled states are on disk when the handler returns, although no event told the page.
    EXPECT_EQ(library_text(), library_items_text(library.snapshot_items(), JsonForm::Pretty));
    EXPECT_TRUE(events_named("library://changed").empty());
    EXPECT_EQ(closed, (std::vector<std::string>{"other"}));

    // Nothing processing: the file is not written again.
    const auto written = fs::last_write_time(library_file());
    // Dated back an hour, so that even a rewrite with the same content would be noticed.
    fs::last_write_time(library_file(), written - std::chrono::hours(1));
    handle_main_close_request(
        states, WindowHost{[] { return std::vector<std::string>{}; }, [](const std::string&) {}});
    EXPECT_EQ(fs::last_write_time(library_file()), written - std::chrono::hours(1));
}

// The move happens only while the default content folder has no library file, so a file already
// there is not overwritten by an old one.
TEST_F(LibraryTest, LibraryJsonMovesFromTheDataRootOnlyWhenTheContentFolderHasNone) {
    const fs::path old_file = data_root() / "library.json";
    qv::testing::write_test_file(old_file, "[old]");
    move_library_json_from_data_root();
    EXPECT_FALSE(fs::exists(old_file));
    EXPECT_EQ(library_text(), "[old]");

    // Both present: the data root's copy stays and is never read.
    qv::testing::write_test_file(old_file, "[older]");
    move_library_json_from_data_root();
    EXPECT_EQ(qv::testing::read_test_file(old_file), "[older]");
    EXPECT_EQ(library_text(), "[old]");

    // Another content folder chosen in the settings: the file still goes to the default one.
    fs::remove(library_file());
    const fs::path chosen = home / "chosen";
    fs::create_directories(chosen);
    // The setting names another content folder, but the move does not follow it: the file must
    // turn up in the default folder and not in the chosen one.
    qv::testing::write_test_file(data_root() / "config.json",
                                 Json{{"content_dir_override", chosen.string()}}.dump());
    move_library_json_from_data_root();
    EXPECT_EQ(library_text(), "[older]");
    EXPECT_FALSE(fs::exists(chosen / "library.json"));
}

TEST_F(LibraryTest, LibraryJsonMovesAcrossFileSystemsAsAWholeCopy) {
    // Mounting needs root rights, so the test is skipped for other users.
    if (::geteuid() != 0) GTEST_SKIP() << "a second file system needs a private mount";
    const fs::path old_file = data_root() / "library.json";
    qv::testing::write_test_file(old_file, "[across]");
    // The mount needs an existing directory to cover.
    fs::create_directories(content());
    // In the child a tmpfs covers the content folder, so a plain rename fails between the two file
    // systems and the text has to be copied. The old file may go only once the new one is whole,
    // and no temporary file may remain. If the mount fails, the child exits with 2 and the test
    // fails.
    EXPECT_EXIT(
        {
            if (!private_mounts() || ::mount("tmpfs", content().c_str(), "tmpfs", 0, "size=1m") != 0) {
                std::fputs("no tmpfs here", stderr);
                std::exit(2);
            }
            move_library_json_from_data_root();
            std::fprintf(stderr, "old %s, new %s, tmp %s", fs::exists(old_file) ? "kept" : "gone",
                         library_text().c_str(),
                         fs::exists(content() / "library.json.tmp") ? "left" : "none");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^old gone, new \\[across\\], tmp none$");
}

TEST(WakeSignal, KeepsOneWakeUp) {
    runtime::WakeSignal wake;
    std::stop_source stop;
    wake.notify();
    // The signal is a flag and not a counter: two notifications before a wait leave one wake-up,
    // which the first wait takes.
    wake.notify();
    EXPECT_TRUE(wake.wait_for(stop.get_token(), std::chrono::milliseconds(0)));
    // Nothing is pending any more, so this runs into its 10 ms limit.
    EXPECT_FALSE(wake.wait_for(stop.get_token(), std::chrono::milliseconds(10)));
    stop.request_stop();
    // This wait has no time limit. The requested stop is what ends it, and it answers false
    // because there was no wake-up.
    EXPECT_FALSE(wake.wait(stop.get_token()));
}

}  // namespace
}  // namespace qv::library
