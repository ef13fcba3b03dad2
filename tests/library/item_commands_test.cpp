// "start_download", "delete_item"/"cancel_download" and "rename_item" on a real data root, without the
// dispatcher; and the pieces of the download job's command line and stall rule.
#include <algorithm>
#include <thread>

#include "library/download_job.h"
#include "library/item_commands.h"
#include "library/library_fixture.h"
#include "library/neighbours.h"
#include "library/operations.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;
using qv::testing::write_test_file;

class ItemCommandsTest : public LibraryTest {
  protected:
    // Sorted because directory iteration has no fixed order. If the content folder can't be
    // opened, the error code keeps the iterator from throwing and the list is empty.
    std::vector<std::string> content_entries() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(content(), ignored))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Returns a copy from a snapshot, so call it again after a change. An unknown id records a
    // failure and gives back a default item, since a fatal ASSERT can't be used in a function that
    // returns a value.
    LibraryItem only_item(const std::string& id) const {
        for (auto& item : library.snapshot_items())
            if (item.id == id) return item;
        ADD_FAILURE() << "no item " << id;
        return {};
    }
    // Replaces the whole list and saves it under a single lock. This lets a test start from states
    // such as a running recording without starting one.
    void put_items(std::vector<LibraryItem> items) {
        auto locked = library.lock_items();
        locked.list() = std::move(items);
        ASSERT_TRUE(locked.save());
    }
    bool listed_in_last_change(const std::string& id) {
        auto changes = events_named("library://changed");
        if (changes.empty()) return false;
        const auto& list = changes.back().payload;
        return std::any_of(list.begin(), list.end(), [&](const Json& e) { return e.at("id") == id; });
    }
};

TEST_F(ItemCommandsTest, RefusedStartsCreateNothing) {
    struct Case {
        StartDownloadArgs args;
        std::string text;
    };
    // Starts with the quote that closes the refused value, so each expected text is the message,
    // an opening quote, the value and then this.
    const std::string hint =
        "\". Use segundos (90), minutos e segundos (1:30) ou horas, minutos e segundos (1:01:30).";
    // Each row breaks one rule. "2-3" comes with a valid start, so the message must blame the end.
    // In the last row both times are valid on their own, but the end at 90 s comes before the
    // start at 120 s.
    const Case cases[] = {
        {{.url = " \t\n ", .title = "Clipe"}, "URL vazia"},
        {{.url = "https://example.com/v", .title = "Clipe", .cut_start = "abc"},
         "Tempo de início do corte inválido: \"abc" + hint},
        {{.url = "https://example.com/v", .title = "Clipe", .cut_start = "1:00", .cut_end = "2-3"},
         "Tempo de fim do corte inválido: \"2-3" + hint},
        {{.url = "https://example.com/v", .title = "Clipe", .cut_start = "-5"},
         "Tempo de início do corte inválido: \"-5" + hint},
        {{.url = "https://example.com/v", .title = "Clipe", .cut_end = "1:2:3:4"},
         "Tempo de fim do corte inválido: \"1:2:3:4" + hint},
        {{.url = "https://example.com/v", .title = "Clipe", .cut_start = "2:00", .cut_end = "1:30"},
         "O fim do corte precisa vir depois do início."},
    };
    for (const auto& row : cases) {
        auto answer = start_download(states, row.args);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), row.text);
    }
    // Arguments are checked before anything is touched: no item, no folder, not even a
    // library.json, no event, and no wake-up for whoever waits on the queue.
    EXPECT_TRUE(library.snapshot_items().empty());
    EXPECT_EQ(content_entries(), std::vector<std::string>{});
    EXPECT_TRUE(events_named("library://changed").empty());
    // A zero timeout only polls, so the check doesn't hold up the test.
    EXPECT_FALSE(library.wake.wait_for({}, std::chrono::milliseconds(0)));
}

TEST_F(ItemCommandsTest, StartDownloadQueuesAnItemInAFolderOfItsOwn) {
    // The padding checks the trimming of URL, title and cut times. A cut start of blanks counts as
    // no cut rather than as an invalid time.
    auto id = start_download(states, {.url = "  https://example.com/v?x=1  ",
                                      .title = "  a/b:c  ",
                                      .cut_start = "   ",
                                      .cut_end = " 1:30 ",
                                      .max_height = 720,
                                      .chat_channels = std::vector<std::string>{"canal"},
                                      .automation_id = "p1"});
    ASSERT_TRUE(id) << id.error_text();
    const LibraryItem item = only_item(*id);
    EXPECT_EQ(item.title, "a/b:c");
    // The title keeps "/" and ":", but the name on disk drops them: "a/b:c" gives the folder "abc"
    // with "abc.mp4" inside. The folder exists as soon as the call returns, before any download.
    EXPECT_EQ(item.file_name, "abc/abc.mp4");
    EXPECT_TRUE(fs::is_directory(content() / "abc"));
    EXPECT_EQ(item.type, ItemType::Download);
    EXPECT_EQ(item.status, ItemStatus::Queued);
    EXPECT_EQ(item.source_url, "https://example.com/v?x=1");
    EXPECT_FALSE(item.cut_start);
    EXPECT_EQ(item.cut_end, "1:30");
    EXPECT_EQ(item.max_height, 720u);
    EXPECT_EQ(item.chat_channels, std::vector<std::string>{"canal"});
    ASSERT_TRUE(item.automation);
    EXPECT_EQ(item.automation->end, "p1");
    EXPECT_FALSE(item.automation->extract);
    EXPECT_EQ(id->size(), 36u);
    // The stored text has a space after the colon, so the searched text needs one too.
    EXPECT_NE(library_text().find("\"end\": \"p1\""), std::string::npos);
    EXPECT_TRUE(listed_in_last_change(*id));
    // The counterpart of the refused starts: a queued item leaves the wake-up signalled, so a poll
    // finds it at once.
    EXPECT_TRUE(library.wake.wait_for({}, std::chrono::milliseconds(0)));

    // No automation id: no automation at all.
    auto plain = start_download(states, {.url = "https://example.com/w", .title = "Outro"});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(only_item(*plain).automation);
    EXPECT_EQ(library.snapshot_items().front().id, *plain);  // newest first
}

TEST_F(ItemCommandsTest, RepeatedTitlesGetDistinctTitlesAndFolders) {
    std::vector<std::string> ids;
    // A blank title is not refused, unlike a blank URL: it becomes "Download", and the second one
    // gets the suffix " (2)".
    for (int i = 0; i < 2; ++i)
        ids.push_back(*start_download(states, {.url = "https://x.example/v", .title = "  "}));
    EXPECT_EQ(only_item(ids[0]).title, "Download");
    EXPECT_EQ(only_item(ids[0]).file_name, "Download/Download.mp4");
    EXPECT_EQ(only_item(ids[1]).title, "Download (2)");
    EXPECT_EQ(only_item(ids[1]).file_name, "Download (2)/Download (2).mp4");

    // The folder name follows the content folder, the title the items: they may differ.
    fs::create_directories(content() / "Clip");
    // The folder "Clip" exists but no item has that title. The title therefore stays as it is, and
    // only the folder and file name take the " (2)".
    auto clip = start_download(states, {.url = "https://x.example/v", .title = "Clip"});
    EXPECT_EQ(only_item(*clip).title, "Clip");
    EXPECT_EQ(only_item(*clip).file_name, "Clip (2)/Clip (2).mp4");
}

TEST_F(ItemCommandsTest, StartsAtTheSameTimeNeverShareAFolder) {
    constexpr int kStarts = 8;
    // Sized up front so that each thread writes only its own element; with push_back they would
    // need a lock.
    std::vector<std::string> ids(kStarts);
    {
        // A jthread joins when it is destroyed, so leaving this block waits for the eight starts
        // before ids is read.
        std::vector<std::jthread> starts;
        for (int i = 0; i < kStarts; ++i)
            starts.emplace_back([&, i] {
                ids[i] = start_download(states, {.url = "https://x.example/v", .title = "Mesmo"}).value();
            });
    }
    std::vector<std::string> files;
    for (const auto& id : ids) files.push_back(*only_item(id).file_name);
    std::sort(files.begin(), files.end());
    // std::unique drops only adjacent repeats, hence the sort. It returns the end iterator exactly
    // when no two file names are equal.
    EXPECT_EQ(std::unique(files.begin(), files.end()), files.end());
    EXPECT_EQ(content_entries().size(), std::size_t(kStarts) + 1);  // and library.json
}

TEST_F(ItemCommandsTest, TheRowReadsItsKeys) {
    const auto rows = item_commands();
    std::vector<std::string_view> names;
    for (const auto& row : rows) names.push_back(row.name);
    // The order matters below, where rows[0] is taken to be "start_download".
    EXPECT_EQ(names, (std::vector<std::string_view>{"start_download", "cancel_download", "delete_item",
                                                    "rename_item"}));
    CommandContext context{states, "main"};
    // A null cutStart or maxHeight reads like a missing key, and the answer is the new item's id
    // as a string.
    auto started = rows[0].run(context, Invocation{"start_download",
                                                   Json{{"url", "https://x.example/v"},
                                                        {"title", "T"},
                                                        {"cutStart", nullptr},
                                                        {"maxHeight", nullptr}},
                                                   "main",
                                                   {}});
    ASSERT_TRUE(started) << started.error_text();
    EXPECT_TRUE(started->is_string());
    // A bare string is not taken as a list of one channel. The error names both the key and the
    // command.
    auto refused = rows[0].run(
        context, Invocation{"start_download",
                            Json{{"url", "https://x.example/v"}, {"title", "T"}, {"chatChannels", "canal"}},
                            "main",
                            {}});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error_text().find("invalid args `chatChannels` for command `start_download`"),
              std::string::npos);
}

TEST_F(ItemCommandsTest, DeleteRemovesTheItemAndOnlyItsOwnFiles) {
    fs::create_directories(content() / "Fila");
    write_test_file(content() / "Solto.mp4", "video");
    write_test_file(content() / "Solto.jpg", "jpeg");
    write_test_file(content() / "Vizinho.mp4", "keep");
    write_test_file(home / "data" / "outside.mp4", "keep");
    // Four shapes of file name. "queued" has a folder of its own, which goes even though no video
    // is in it yet. "bare" lies directly in the content folder, so only its video and thumbnail
    // may go. "nofile" has nothing on disk. "climb" points outside the content folder: the item
    // goes, the file there stays.
    put_items({make_item("queued", "Fila", "Fila/Fila.mp4", ItemType::Download, ItemStatus::Queued),
               [&] {
                   auto bare = make_item("bare", "Solto", "Solto.mp4");
                   bare.thumbnail_file = "Solto.jpg";
                   return bare;
               }(),
               make_item("nofile", "Nada", std::nullopt),
               make_item("climb", "Fora", "../../outside.mp4/x.mp4")});

    std::vector<std::string> forgotten;
    // These hooks are global and capture the local vector by reference, so they must be reset
    // before the test ends.
    neighbour_calls().forget_item_in_extract_memory = [&](const std::string& id) {
        forgotten.push_back("memory " + id);
    };
    neighbour_calls().forget_chat_pulse = [&](const std::string& id) { forgotten.push_back("pulse " + id); };
    neighbour_calls().forget_detected_moments = [&](const std::string& id) {
        forgotten.push_back("moments " + id);
    };

    for (const char* id : {"queued", "bare", "nofile", "climb"}) {
        auto deleted = delete_library_item(states, id);
        EXPECT_TRUE(deleted) << id << ": " << deleted.error_text();
        EXPECT_FALSE(listed_in_last_change(id));
    }
    neighbour_calls() = {};
    EXPECT_TRUE(library.snapshot_items().empty());
    EXPECT_EQ(library_text(), "[]");
    // Capitals sort before small letters, so "Vizinho.mp4" comes ahead of "library.json".
    EXPECT_EQ(content_entries(), (std::vector<std::string>{"Vizinho.mp4", "library.json"}));
    EXPECT_TRUE(fs::exists(home / "data" / "outside.mp4"));
    // Four items with three hooks each make 12 calls. The first three entries show the order
    // within one item: memory, pulse, moments.
    EXPECT_EQ(forgotten.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(forgotten.begin(), forgotten.begin() + 3),
              (std::vector<std::string>{"memory queued", "pulse queued", "moments queued"}));

    auto missing = delete_library_item(states, "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), "Item nope não encontrado");
}

TEST_F(ItemCommandsTest, DeleteStopsWhatStillWorksOnTheItem) {
    fs::create_directories(content() / "Rec" / "live");
    fs::create_directories(content() / "Imp");
    // Three items with the same status, but the work on each is registered in a different place:
    // job_handles for the recording, import_stops and import_children for the import, and running
    // for the download.
    put_items({make_item("rec", "Rec", "Rec/live/playlist.m3u8", ItemType::Recording, ItemStatus::Processing),
               make_item("imp", "Imp", "Imp/Imp.mp4", ItemType::Upload, ItemStatus::Processing),
               make_item("job", "Job", "Job/Job.mp4", ItemType::Download, ItemStatus::Processing)});
    // Copies of a stop_source share one state, so a stop requested on the copy stored in the
    // library can be seen on these.
    std::stop_source import, job;
    auto recording = make_stop_channel();
    {
        std::lock_guard lock(library.job_handles_mutex);
        // The sender goes into the handle and the receiver stays here, which lets the test see
        // whether the recording was told to stop.
        library.job_handles.emplace("rec", JobHandle{.stop = std::move(recording.sender), .pids = {}});
    }
    {
        std::lock_guard lock(library.import_children_mutex);
        library.import_stops["imp"] = import;
        library.import_children["imp"] = {};
    }
    {
        std::lock_guard lock(library.running_mutex);
        library.running.item_id = "job";
        library.running.cancel = job;
    }

    // A live recording is refused outright, with no side effects: no stop is sent and its segments
    // stay on disk.
    auto refused = delete_library_item(states, "rec");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), "Encerre a gravação antes de apagar este item");
    EXPECT_FALSE(recording.receiver.stop_requested());
    EXPECT_TRUE(fs::exists(content() / "Rec" / "live"));

    // An import is stopped rather than refused: the stop is requested, its entry in import_stops
    // removed and the folder deleted.
    ASSERT_TRUE(delete_library_item(states, "imp"));
    EXPECT_TRUE(import.stop_requested());
    EXPECT_FALSE(fs::exists(content() / "Imp"));
    {
        std::lock_guard lock(library.import_children_mutex);
        EXPECT_EQ(library.import_stops.count("imp"), 0u);
        EXPECT_EQ(library.import_children.count("imp"), 1u);  // the import removes its own entry
    }
    // This item is the one in the running slot, so deleting it requests the stop through the
    // cancel source kept there.
    ASSERT_TRUE(delete_library_item(states, "job"));
    EXPECT_TRUE(job.stop_requested());
    {
        std::lock_guard lock(library.running_mutex);
        EXPECT_FALSE(library.running.cancel);  // taken out: it fires once
    }

    // Once the recording has ended it goes like any other item, folder and segments included.
    {
        std::lock_guard lock(library.job_handles_mutex);
        library.job_handles.clear();
    }
    // The item's status is still Processing; only its job handle is gone. For deleting, the handle
    // is what marks a recording as live.
    ASSERT_TRUE(delete_library_item(states, "rec"));
    EXPECT_FALSE(fs::exists(content() / "Rec"));
}

TEST_F(ItemCommandsTest, RenameChangesOnlyTheTitle) {
    put_items(
        {make_item("x", "X", "X/X.mp4"), make_item("a", "A", "A/A.mp4"),
         make_item("rec", "Rec", "Rec/live/playlist.m3u8", ItemType::Recording, ItemStatus::Processing)});
    // The title is trimmed to "A", which the item "a" already has, so it becomes "A (2)". The file
    // name stays, and nothing moves on disk.
    ASSERT_TRUE(rename_item(states, "x", "  A  "));
    EXPECT_EQ(only_item("x").title, "A (2)");
    EXPECT_EQ(only_item("x").file_name, "X/X.mp4");
    // An item's own title doesn't count as taken. Otherwise saving it unchanged would add yet
    // another suffix.
    ASSERT_TRUE(rename_item(states, "x", "A (2)"));
    EXPECT_EQ(only_item("x").title, "A (2)");
    EXPECT_NE(library_text().find("\"A (2)\""), std::string::npos);

    struct Case {
        const char* id;
        const char* title;
        const char* text;
    };
    // No job handle is registered for "rec" here, so for renaming the Processing status of a
    // recording is enough to refuse, unlike for deleting.
    const Case refusals[] = {
        {"x", " \t ", "Título vazio"},
        {"nope", "B", "Item nope não encontrado"},
        {"rec", "B", "Não é possível renomear enquanto a gravação está ativa"},
    };
    for (const auto& row : refusals) {
        auto answer = rename_item(states, row.id, row.title);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), row.text);
    }
    EXPECT_EQ(only_item("rec").title, "Rec");
}

TEST(DownloadCommandLine, FormatSelectorsSectionsAndTemplate) {
    // yt-dlp tries the alternatives between slashes from left to right: an mp4 video with m4a
    // audio first, then any pair, then a single file with both.
    EXPECT_EQ(download_format_selector(std::nullopt, false), "bv*[ext=mp4]+ba[ext=m4a]/bv*+ba/b");
    // The limited choices come first and the unlimited ones follow, so a video offered only above
    // 720 still downloads instead of failing.
    EXPECT_EQ(
        download_format_selector(720, false),
        "bv*[height<=720][ext=mp4]+ba[ext=m4a]/bv*[height<=720]+ba/b[height<=720]/bv*[ext=mp4]+ba[ext=m4a]/"
        "bv*+ba/b");
    // With the second argument true the selector is plain "b", and the height limit is left out.
    EXPECT_EQ(download_format_selector(720, true), "b");

    struct Case {
        std::optional<std::string> start, end;
        std::optional<std::string> section;
        std::optional<double> seconds;
    };
    // A missing start is written as 0 and a missing end as "inf". The length needs an end: 2:30
    // less 1:00 is 150 - 60 = 90 seconds. A reversed pair still gives a section text but no
    // length; start_download refuses such a pair earlier.
    const Case cases[] = {
        {"1:00", "2:30", "*1:00-2:30", 90},
        {"1:00", std::nullopt, "*1:00-inf", std::nullopt},
        {std::nullopt, "30", "*0-30", 30},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"2:00", "1:00", "*2:00-1:00", std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(download_section(row.start, row.end), row.section);
        EXPECT_EQ(download_section_seconds(row.start, row.end), row.seconds);
    }

    EXPECT_EQ(download_output_template("/c/Clip", "Clip"), "/c/Clip/Clip.%(ext)s");
    // Backslashes become slashes in the folder part only; in the file name they stay.
    EXPECT_EQ(download_output_template("/c/a\\b", "a\\b"), "/c/a/b/a\\b.%(ext)s");
    // A percent sign opens a field in yt-dlp's template, so one from the title is doubled to be
    // taken literally. The closing %(ext)s stays single because yt-dlp has to fill it in.
    EXPECT_EQ(download_output_template("/c/100% real", "100% real"), "/c/100%% real/100%% real.%(ext)s");
}

TEST(DownloadCommandLine, CutTexts) {
    for (const char* good : {"90", "1:30", "0:01:30", "12.5", "0"}) EXPECT_TRUE(is_cut_time(good)) << good;
    // No sign, range, exponent or word is accepted, and no more than three parts. The leading
    // space fails because trimming is the caller's job, as start_download does.
    for (const char* bad : {"", "abc", "-5", "1-2", "1:2:3:4", "1e3", "inf", " 1"})
        EXPECT_FALSE(is_cut_time(bad)) << bad;
}

TEST(DownloadStallWatch, SilenceAndAStillFolderBothCount) {
    using namespace std::chrono_literals;
    const auto t0 = StallWatch::Clock::time_point{} + 1000s;
    // The watch starts with the limit, the start time and the folder's size. Each check then gets
    // the current time, the time of the last line and the present size.
    StallWatch watch(240s, t0, 100);
    // The limit is inclusive: 239 s of silence pass, 240 s count as stalled.
    EXPECT_FALSE(watch.stalled(t0 + 239s, t0, 100));
    EXPECT_TRUE(watch.stalled(t0 + 240s, t0, 100));

    // A folder that keeps growing without a line is not stalled; once it stops, the clock runs again.
    StallWatch growing(240s, t0, 0);
    // The watch remembers the size between checks, so their order matters. Growth from 10 to 20
    // bytes is noticed at 400 s and restarts the clock there, which puts the stall at 400 + 240 =
    // 640 s.
    EXPECT_FALSE(growing.stalled(t0 + 200s, t0, 10));
    EXPECT_FALSE(growing.stalled(t0 + 400s, t0, 20));
    EXPECT_FALSE(growing.stalled(t0 + 639s, t0, 20));
    EXPECT_TRUE(growing.stalled(t0 + 640s, t0, 20));

    // A line resets it as well.
    StallWatch talking(240s, t0, 0);
    // The last line came at 100 s. At 300 s that is 200 s of silence, and the limit is reached at
    // 340 s.
    EXPECT_FALSE(talking.stalled(t0 + 300s, t0 + 100s, 0));
    EXPECT_TRUE(talking.stalled(t0 + 340s, t0 + 100s, 0));

    // The text gives the limit in minutes: 240 s read as "4 minutos".
    EXPECT_EQ(
        stalled_text(240s),
        "O yt-dlp parou de responder: passou 4 minutos sem escrever uma linha e sem mexer em nenhum arquivo "
        "da pasta, e foi encerrado. O log completo está no Monitoramento, neste item.");
}

TEST(DownloadStallWatch, FolderBytesCountOnlyTopLevelFiles) {
    qv::testing::TempDir dir;
    write_test_file(dir / "a.part", "12345");
    write_test_file(dir / "b.mp4", "123");
    write_test_file(dir / "sub" / "deep.bin", "1234567890");
    // 5 + 3 = 8 bytes; the ten in "sub" are left out. A folder that doesn't exist counts as 0
    // instead of raising an error.
    EXPECT_EQ(job_folder_bytes(dir.path()), 8u);
    EXPECT_EQ(job_folder_bytes(dir / "missing"), 0u);
}

}  // namespace
}  // namespace qv::library
