/*
 * Runs the clear_all_content command on real folders and checks what it deletes, what it spares,
 * which events it sends and how it stops running work. The tests arrange files, items and job
 * state through the storage fixture, make the call, and then compare directory listings, in-memory
 * snapshots and recorded events. Events are cleared after the arranging where their exact list
 * matters, because the setup may send some too. The extract memory is reached through a shared
 * hook, which the tests set and later reset because it captures their local variables.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "automations/extract_memory.h"
#include "library/neighbours.h"
#include "process/spawn.h"
#include "storage/clear_content.h"
#include "storage_fixture.h"

namespace qv::storage {
namespace {

namespace fs = std::filesystem;
using library::ItemStatus;
using library::ItemType;

// Lists one level only, hidden names included. A directory iterator has no defined order, so the
// names are sorted before they are compared.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sleeps far longer than the test should take, so a child that ends early was ended by a signal.
process::SpawnOptions sleeper() {
    process::SpawnOptions run;
    run.program = "/bin/sleep";
    run.args = {"600"};
    return run;
}

class ClearContentTest : public StorageTest {};

TEST_F(ClearContentTest, OnlyTheProgramsOwnEntriesGo) {
    // Bare.mp4 and Thumb.jpg go because an item names them, and the two JSON files and .DS_Store
    // go without one. notes.txt belongs to nothing and stays.
    for (const char* file :
         {"library.json", "folders.json", ".DS_Store", "notes.txt", "Bare.mp4", "Thumb.jpg"})
        qv::testing::write_test_file(content() / file, "x");
    for (const char* file : {"folders/fld-1/F/F.mp4", ".editor_compiled/a.bin", "A/A.mp4",
                             "B/live/playlist.m3u8", "Mine/keep.txt"})
        qv::testing::write_test_file(content() / file, "x");
    qv::testing::TempDir elsewhere;
    qv::testing::write_test_file(elsewhere / "C" / "C.mp4", "custom");
    // The item "C" is stored under the custom path of its folder, so this folder of the same name
    // is not its own and has to survive.
    qv::testing::write_test_file(content() / "C" / "other.txt", "same name, other place");
    qv::testing::TempDir linked;
    qv::testing::write_test_file(linked / "L.mp4", "behind a link");
    // Deleting has to remove the link itself and not follow it into the folder behind.
    fs::create_directory_symlink(linked.path(), content() / "L");
    auto custom = make_item("c", "C", "C/C.mp4");
    custom.files_folder_id = "fld-2";
    auto bare = make_item("bare", "Bare", "Bare.mp4");
    bare.thumbnail_file = "Thumb.jpg";
    // Two stored paths need care: B uses backslashes and its top folder must still be recognised,
    // while "../Mine/keep.txt" climbs out of the content folder and must not cost the user's
    // "Mine".
    set_items({make_item("a", "A", "A/A.mp4"),
               make_item("b", "B", "B\\live\\playlist.m3u8", ItemType::Recording), bare, custom,
               make_item("up", "Up", "../Mine/keep.txt"), make_item("l", "L", "L/L.mp4")});
    qv::testing::write_test_file(
        content() / "folders.json",
        R"([{"id":"fld-2","name":"F","color":"red","icon":"x","createdAt":"t","customPath":")" +
            elsewhere.path().string() + R"("}])");
    // The file was written behind the state's back, so it must be loaded again before the custom
    // path counts.
    folders.reload_folders();
    qv::testing::write_test_file(data_root() / "region-videos" / "r1.mp4", "r");
    // In region-videos only the files directly inside are removed; a subfolder stays with its
    // contents.
    qv::testing::write_test_file(data_root() / "region-videos" / "keep" / "r2.mp4", "r");
    clear_events();

    auto answer = call("clear_all_content");
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(*answer, Json(nullptr));
    // Hidden names are listed too, so this also shows that library.json, folders.json and
    // .DS_Store are gone.
    EXPECT_EQ(names_in(content()), (std::vector<std::string>{"C", "Mine", "notes.txt"}));
    EXPECT_EQ(qv::testing::read_test_file(elsewhere / "C" / "C.mp4"), "custom");
    EXPECT_EQ(qv::testing::read_test_file(linked / "L.mp4"), "behind a link");  // only the link went
    EXPECT_TRUE(library.snapshot_items().empty());
    EXPECT_TRUE(folders.snapshot_folders().empty());
    EXPECT_EQ(names_in(data_root() / "region-videos"), (std::vector<std::string>{"keep"}));
    EXPECT_TRUE(fs::exists(data_root() / "region-videos" / "keep" / "r2.mp4"));
}

TEST_F(ClearContentTest, AnEmptyLibraryStillAnnouncesEverything) {
    std::vector<std::string> extract_calls;
    library::neighbour_calls().clear_extract_memory = [&] { extract_calls.push_back("cleared"); };
    auto answer = call("clear_all_content");
    // The hook refers to a local vector, so it is taken out before that vector ends, and before
    // the assertion, which could leave the function early.
    library::neighbour_calls().clear_extract_memory = nullptr;
    ASSERT_TRUE(answer) << answer.error_text();
    // With nothing to delete the events are still sent, with storage last, and its payload reports
    // zero bytes in use.
    EXPECT_EQ(event_names(),
              (std::vector<std::string>{"library://changed", "folders://changed", "storage://changed"}));
    EXPECT_EQ(events_named("library://changed").front().payload, Json::array());
    EXPECT_EQ(events_named("storage://changed").front().payload.at("usedBytes"), 0);
    EXPECT_EQ(extract_calls.size(), 1u);
    EXPECT_TRUE(fs::is_directory(content()));
}

TEST_F(ClearContentTest, RememberedExtractAnswersAreForgottenAndAnnouncedOnce) {
    // The hook points at this local memory, so the command clears exactly the entry stored below.
    ExtractMemoryState memory;
    library::neighbour_calls().clear_extract_memory = [&memory] {
        automations::clear_extract_memory(memory);
    };
    automations::ExtractMemory entry;
    entry.item_id = "a";
    ASSERT_TRUE(automations::set_extract_memory(memory, entry, 1000));
    clear_events();

    ASSERT_TRUE(call("clear_all_content"));
    ASSERT_TRUE(call("clear_all_content"));  // the list is empty now: neither saved nor announced
    library::neighbour_calls().clear_extract_memory = nullptr;
    // The first call sends four events, the second only three: with the memory already empty there
    // is no extract-memory event. In the first run it comes after the folders and before storage.
    EXPECT_EQ(event_names(),
              (std::vector<std::string>{"library://changed", "folders://changed", "extract-memory://changed",
                                        "storage://changed", "library://changed", "folders://changed",
                                        "storage://changed"}));
    EXPECT_EQ(events_named("extract-memory://changed").front().payload, Json::array());
    EXPECT_EQ(qv::testing::read_test_file(data_root() / "extract_memory.json"), "[]");
}

// One job of each kind is set up: a dispatcher job with a child, a recording with a child, and an
// import with only a stop source. The command must signal all three and kill both children.
TEST_F(ClearContentTest, RunningJobsAreStoppedAndTheirChildrenKilled) {
    std::stop_source job_cancel, import_stop;
    auto recording_stop = library::make_stop_channel();
    auto job_run = sleeper();
    job_run.publish = process::publish_pid_into(library.running_mutex, library.running.child_pid);
    auto recording_run = sleeper();
    // The first callback uses at(), which throws on a missing key, so "rec" must be registered
    // before its child starts. The second checks first, because the command may have emptied the
    // map by the time the child is withdrawn.
    recording_run.publish = process::PidPublisher{
        &library.job_handles_mutex, [&](pid_t pid) { library.job_handles.at("rec").pids.push_back(pid); },
        [&](pid_t pid) {
            if (library.job_handles.contains("rec")) std::erase(library.job_handles.at("rec").pids, pid);
        }};
    {
        std::lock_guard lock(library.running_mutex);
        library.running.item_id = "job";
        // Copies of a stop_source share one stop state, so a request made through the library's
        // copy shows up in job_cancel. The import below relies on the same.
        library.running.cancel = job_cancel;
    }
    {
        std::lock_guard lock(library.job_handles_mutex);
        library.job_handles.emplace("rec",
                                    library::JobHandle{.stop = std::move(recording_stop.sender), .pids = {}});
    }
    {
        std::lock_guard lock(library.import_children_mutex);
        library.import_stops["imp"] = import_stop;
    }
    auto job_child = process::start_child(std::move(job_run));
    auto recording_child = process::start_child(std::move(recording_run));
    ASSERT_TRUE(job_child && recording_child);
    set_items({make_item("job", "J", "J/J.mp4", ItemType::Download, ItemStatus::Processing),
               make_item("rec", "R", "R/R.m3u8", ItemType::Recording, ItemStatus::Processing)});

    ASSERT_TRUE(call("clear_all_content"));
    EXPECT_TRUE(job_cancel.stop_requested());
    EXPECT_TRUE(recording_stop.receiver.stop_requested());
    EXPECT_TRUE(import_stop.stop_requested());
    for (auto* child : {&*job_child, &*recording_child}) {
        // Without the kill this wait would last the full 600 s of the sleep; the signal checked
        // below shows that the child did not end by itself.
        auto ended = child->wait();
        EXPECT_EQ(ended.end, process::ChildExit::End::Signaled);
        EXPECT_EQ(ended.signal, SIGKILL);
    }
    std::lock_guard lock(library.running_mutex);
    EXPECT_FALSE(library.running.item_id);
    EXPECT_TRUE(library.job_handles.empty());
    EXPECT_TRUE(library.import_stops.empty());
}

TEST_F(ClearContentTest, AFailedSaveKeepsTheLibraryAsTheFileStillHasIt) {
    qv::testing::write_test_file(content() / "A" / "A.mp4", "x");
    set_items({make_item("a", "A", "A/A.mp4")});
    const std::string before = library_text();
    // A non-empty directory sits where the temporary file has to be written, so the save fails.
    qv::testing::write_test_file(content() / "library.json.tmp" / "x", "x");  // the save cannot write
    clear_events();

    auto answer = call("clear_all_content");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error_text().starts_with("Erro ao salvar library: ")) << answer.error_text();
    EXPECT_EQ(library_text(), before);
    // The media is still there after the failed save, so the command must save the empty list
    // before it deletes files.
    EXPECT_TRUE(fs::exists(content() / "A" / "A.mp4"));
    ASSERT_EQ(library.snapshot_items().size(), 1u);
    EXPECT_EQ(library.snapshot_items().front().id, "a");
    // A later change saves the list it really has, not an empty one.
    fs::remove_all(content() / "library.json.tmp");
    // With the obstacle gone, the list in memory is saved again; had the failed call emptied it,
    // "a" would now be lost from the file as well.
    set_items(library.snapshot_items());
    EXPECT_NE(library_text().find("\"a\""), std::string::npos);
}

}  // namespace
}  // namespace qv::storage
