/*
 * Drives the chat store end to end: records appended by command land as lines of a chat.jsonl
 * beside the item's files and come back through a full read and a time-window read. The fixture
 * builds a small library in a temporary data root and records the hook called after an append, so
 * a test can hold the reply, the bytes on disk and the hook's calls against each other. One test
 * does without the fixture and checks the window reader against the full reader on a file of
 * tricky lines.
 */
#include "recording/chat/chat_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "library/folders.h"
#include "library/item.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "recording/chat/commands.h"
#include "support/command_harness.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace qv::recording::chat {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_test_file;
using qv::testing::write_test_file;

// One call of the pulse hook. The bytes are what that append added to the file, line feeds
// included.
struct PulseCall {
    std::string item_id;
    std::vector<Json> records;
    std::uint64_t bytes = 0;
};

// A data root whose library holds a recording, a download and an item whose files live in a library
// folder's own directory; the chat pulse hook is recorded.
class ChatStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& library = harness.states.emplace<LibraryState>();
        auto& folders = harness.states.emplace<FoldersState>();
        {
            library::Folder folder;
            folder.id = "fld-1";
            folder.name = "Pasta";
            folder.color = "c";
            folder.icon = "i";
            folder.created_at = "2026-01-02T03:04:05+00:00";
            folder.custom_path = folder_base().string();
            auto locked = folders.lock_folders();
            locked.list() = {folder};
            ASSERT_TRUE(locked.save());
        }
        write_test_file(folder_base() / "Pasta/Pasta.mp4", "video");
        {
            auto locked = library.lock_items();
            locked.list() = {item("rec", "Live/live/playlist.m3u8"), item("dl", "Clip/Clip.mp4"),
                             item("inside", "Pasta/Pasta.mp4", "fld-1"), item("bare", std::nullopt),
                             item("escape", "../outside/x.mp4")};
            ASSERT_TRUE(locked.save());
        }
        // The hook table outlives a single test and the lambda holds this, so TearDown must clear
        // it before the fixture goes. The lock is needed because appends from several threads may
        // call the hook at the same time.
        library::neighbour_calls().update_chat_pulse =
            [this](const std::string& id, const std::vector<Json>& records, std::uint64_t bytes) {
                std::lock_guard lock(pulse_mutex);
                pulses.push_back({id, records, bytes});
            };
    }
    void TearDown() override { library::neighbour_calls().update_chat_pulse = nullptr; }

    // Only the id "rec" makes a recording; other ids make downloads. The title is copied from
    // made.id because the id parameter has already been moved from.
    static library::LibraryItem item(std::string id, std::optional<std::string> file,
                                     std::optional<std::string> files_folder = std::nullopt) {
        library::LibraryItem made;
        made.id = std::move(id);
        made.title = made.id;
        made.file_name = std::move(file);
        made.type = made.id == "rec" ? library::ItemType::Recording : library::ItemType::Download;
        made.status = library::ItemStatus::Complete;
        made.date = "2026-01-02T03:04:05+00:00";
        made.files_folder_id = std::move(files_folder);
        return made;
    }

    fs::path content() const { return home / "data/QuorVantoSoftware/content"; }
    fs::path folder_base() const { return home / "base"; }
    fs::path live_chat() const { return content() / "Live/chat.jsonl"; }

    Result<Json> append(const std::string& id, const std::string& records_text) {
        // Parsed as the bridge parses: 7 and 7.0 stay apart.
        return harness.call("append_chat_records",
                            {{"recordingId", id}, {"records", Json::parse(records_text)}});
    }
    Json read_all(const std::string& id) {
        return harness.call("read_chat_records", {{"recordingId", id}}).value();
    }
    Json window(const std::string& id, double from, double to) {
        return harness.call("read_chat_window", {{"recordingId", id}, {"from", from}, {"to", to}}).value();
    }
    // The window's records as their "t" values.
    std::vector<double> window_times(double from, double to) {
        std::vector<double> times;
        // A record without "t" would show here as -1, not as the 0 the window counts it at. Tests
        // whose records may lack a numeric "t" look at window() itself.
        for (const auto& record : window("rec", from, to)) times.push_back(record.value("t", -1.0));
        return times;
    }
    std::vector<PulseCall> pulse_calls() {
        std::lock_guard lock(pulse_mutex);
        return pulses;
    }

    // Members are built in this order and destroyed in reverse: the directory, then the
    // environment variable pointing into it, then the harness, which so never outlives either.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{chat_store_commands()};
    std::mutex pulse_mutex;
    std::vector<PulseCall> pulses;
};

TEST_F(ChatStoreTest, NothingToAppendOrNoItemTouchesNothing) {
    EXPECT_EQ(append("rec", "[]").value(), nullptr);
    EXPECT_FALSE(fs::exists(content() / "Live"));
    // These are an unknown item, an item without a file name, and near misses of "rec" in case and
    // trailing space, since ids match exactly. None is an error: appends answer null and reads an
    // empty array.
    for (const char* id : {"nobody", "bare", "REC", "rec "}) {
        EXPECT_EQ(append(id, R"([{"t":1}])").value(), nullptr) << id;
        EXPECT_EQ(read_all(id), Json::array()) << id;
        EXPECT_EQ(window(id, 0, 100), Json::array()) << id;
    }
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        EXPECT_NE(entry.path().filename(), "chat.jsonl") << entry.path();
    EXPECT_TRUE(pulse_calls().empty());
}

TEST_F(ChatStoreTest, EachItemKeepsItsChatInItsTopFolder) {
    // The first part of the file name decides the place: Live/live/playlist.m3u8 gives
    // Live/chat.jsonl, not Live/live/chat.jsonl. For "inside" the same rule starts from its
    // folder's custom path.
    const std::pair<const char*, fs::path> cases[] = {
        {"rec", content() / "Live/chat.jsonl"},
        {"dl", content() / "Clip/chat.jsonl"},
        {"inside", folder_base() / "Pasta/chat.jsonl"},
    };
    for (const auto& [id, file] : cases) {
        ASSERT_TRUE(append(id, R"([{"t":1}])")) << id;
        EXPECT_EQ(read_test_file(file), "{\"t\":1}\n") << id;
        EXPECT_EQ(read_all(id), Json::parse(R"([{"t":1}])")) << id;
    }
    EXPECT_FALSE(fs::exists(content() / "Pasta"));
}

TEST_F(ChatStoreTest, AFileNameOutsideTheLibraryIsRefusedAndNothingIsWritten) {
    // The two directions differ: the append reports the offending name as an error, while the read
    // answers an empty array.
    EXPECT_EQ(append("escape", R"([{"t":1}])").error_text(), "Caminho fora da biblioteca: ../outside/x.mp4");
    EXPECT_EQ(read_all("escape"), Json::array());
    EXPECT_FALSE(fs::exists(content().parent_path() / "outside"));
}

TEST_F(ChatStoreTest, RecordsAreLinesOfSortedCompactJsonKeepingTheirNumbers) {
    ASSERT_TRUE(append("rec", R"([{"t":1,"a":2}])"));
    ASSERT_TRUE(
        append("rec", R"([{"t":7.0,"n":7,"f":0.1,"s":"linha\ndois \"é\"","o":{"z":1,"b":[2,{"y":0,"x":1}]}},
                                 42, "texto", null])"));
    // Keys are sorted at every level, so t,a becomes a,t and the inner y,x becomes x,y. The line
    // feed inside the string is written as an escape, which keeps one record on one line, and é
    // stays as plain UTF-8.
    EXPECT_EQ(read_test_file(live_chat()),
              "{\"a\":2,\"t\":1}\n"
              "{\"f\":0.1,\"n\":7,\"o\":{\"b\":[2,{\"x\":1,\"y\":0}],\"z\":1},\"s\":\"linha\\ndois "
              "\\\"é\\\"\",\"t\":7.0}\n"
              "42\n\"texto\"\nnull\n");
    const Json all = read_all("rec");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_TRUE(all[1]["n"].is_number_integer());
    EXPECT_TRUE(all[1]["t"].is_number_float());
    EXPECT_EQ(all[2], 42);
    EXPECT_EQ(all[3], "texto");
    EXPECT_EQ(all[4], nullptr);
    // Records that are not objects, or lack a numeric "t", count as t 0.
    EXPECT_EQ(window("rec", 0, 0), Json::parse(R"([42, "texto", null])"));
    // The three values without a time sit at 0 and the first record at 1, which makes four; from
    // 0.5 on, only the times 1 and 7.0 are left.
    EXPECT_EQ(window("rec", -5, 1).size(), 4u);
    EXPECT_EQ(window("rec", 0.5, 100).size(), 2u);
}

TEST_F(ChatStoreTest, BadLinesAreSkippedByBothReads) {
    // A bad line costs only itself, and reading goes on after it. The line with t 2 is dropped
    // whole for two bytes that are not UTF-8, while carriage returns, outer spaces and a missing
    // last line feed do no harm.
    write_test_file(live_chat(),
                    "{\"t\":1}\r\n"
                    "\n"
                    "   \t \r\n"
                    "palavras soltas\n"
                    "{\"t\":2,\"bad\":\"\xff\xfe\"}\n"  // not UTF-8
                    "\xc3\n"
                    "{\"t\":3,\"x\":\"ok\"}\r\n"
                    "  {\"t\":4}  \n"
                    "{\"t\":5}");  // no line feed at the end
    const Json expected = Json::parse(R"([{"t":1},{"t":3,"x":"ok"},{"t":4},{"t":5}])");
    EXPECT_EQ(read_all("rec"), expected);
    EXPECT_EQ(window("rec", 0, 100), expected);
}

TEST_F(ChatStoreTest, TheWindowIsInclusiveAndLooksAtTheWholeFile) {
    write_test_file(live_chat(), "{\"t\":5}\n{\"t\":10}\n{\"t\":15}\n{\"t\":20}\n{\"t\":25}\n");
    EXPECT_EQ(window_times(10, 20), (std::vector<double>{10, 15, 20}));
    EXPECT_EQ(window_times(20, 10), std::vector<double>{});
    EXPECT_EQ(window_times(25, 25), std::vector<double>{25});
    // Chat arrives out of order: a later line may fall back inside the window.
    write_test_file(live_chat(), "{\"t\":5}\n{\"t\":30}\n{\"t\":12}\n{\"u\":1}\n{\"t\":\"11\"}\n");
    // A reader that stopped at 30, the first time past the window, would miss 12.
    EXPECT_EQ(window_times(10, 20), std::vector<double>{12});
    EXPECT_EQ(window("rec", 0, 20).size(), 4u) << "records without a numeric t sit at 0";
}

TEST(ChatWindow, LinesJudgedByTheirTimeWithoutBuildingThemMatchTheWholeParse) {
    // Nested and quoted "t"s, repeated keys, escapes and broken lines: the window keeps exactly what a
    // filter over fully parsed records keeps.
    const std::vector<std::string> lines{
        R"({"t":5,"m":"in"})",
        R"({"t":50,"m":"out"})",
        R"({"m":{"t":5},"t":50})",
        R"({"m":"\"t\":5","t":50})",
        R"({"t":50,"t":5})",
        R"({"t":5,"t":"x"})",
        R"({"t":"5"})",
        R"({"\u0074":5})",
        R"({"a":[1,{"t":2}],"t":-1.5e0})",
        R"([5])",
        R"({})",
        R"({"t":5)",
        R"({"t":5}x)",
        R"(  {"t" : 4.5 , "m" : null}  )",
        R"({"t":1e400})",
        R"({"t":"5","t":6})",
    };
    qv::testing::TempDir dir;
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    write_test_file(dir / "chat.jsonl", text);
    // The ranges pick out different outcomes: 4 to 6 takes times such as 5 and 4.5, -2 to 1
    // reaches -1.5, 40 to 60 takes 50, and 0 to 0 takes just the records counted as having no
    // time.
    for (const auto& [from, to] : std::vector<std::pair<double, double>>{{4, 6}, {-2, 1}, {0, 0}, {40, 60}}) {
        std::vector<Json> expected;
        // The expected list starts from the full reader, so the test fixes no answer of its own
        // for doubtful lines, such as repeated "t" keys or 1e400; it demands that both readers
        // agree.
        for (const auto& record : read_chat_records_at(dir / "chat.jsonl")) {
            double t = 0;
            if (record.is_object() && record.contains("t") && record.at("t").is_number())
                t = record.at("t").get<double>();
            if (t >= from && t <= to) expected.push_back(record);
        }
        EXPECT_EQ(read_chat_window_at(dir / "chat.jsonl", from, to), expected) << from << " " << to;
    }
}

TEST_F(ChatStoreTest, ThePulseHookSeesEverySuccessfulAppendOnce) {
    ASSERT_TRUE(append("rec", R"([{"t":1,"a":2},{"t":2}])"));
    // An empty append succeeds but writes nothing, so it must not reach the hook: three appends,
    // two calls.
    ASSERT_TRUE(append("rec", R"([])"));
    ASSERT_TRUE(append("dl", R"(["x"])"));
    auto calls = pulse_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].item_id, "rec");
    EXPECT_EQ(Json(calls[0].records), Json::parse(R"([{"t":1,"a":2},{"t":2}])")) << "as received";
    // As the first append to this file, its count equals the file size: 14 bytes for the first
    // line and 8 for the second, 22 with their line feeds. The later "x" takes 4: two quotes, the
    // letter and the line feed.
    EXPECT_EQ(calls[0].bytes, read_test_file(live_chat()).size());
    EXPECT_EQ(calls[1].item_id, "dl");
    EXPECT_EQ(calls[1].bytes, 4u);

    // Failures: the folder cannot be made, the file cannot be opened.
    write_test_file(content() / "Clip2", "a file where a folder should be");
    // A directory under the file's own name makes the open fail even for root, which a change of
    // permissions would not do.
    fs::remove(live_chat());
    fs::create_directories(live_chat());
    {
        auto locked = harness.states.get<LibraryState>().lock_items();
        // The item is added in memory without a save, and the block ends before the append so that
        // the lock is free again.
        locked.list().push_back(item("blocked", "Clip2/Clip2.mp4"));
    }
    EXPECT_TRUE(append("blocked", R"([{"t":1}])").error_text().starts_with("Erro ao criar pasta do chat: "));
    EXPECT_TRUE(append("rec", R"([{"t":1}])").error_text().starts_with("Erro ao abrir chat.jsonl: "));
    EXPECT_EQ(pulse_calls().size(), 2u);
}

TEST_F(ChatStoreTest, AFailedWriteLeavesTheFileAsItWas) {
    qv::testing::SmallTmpfs disk(1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    {
        auto locked = harness.states.get<FoldersState>().lock_folders();
        locked.list().front().custom_path = disk.path().string();
        ASSERT_TRUE(locked.save());
    }
    write_test_file(disk.path() / "Pasta/Pasta.mp4", "video");
    ASSERT_TRUE(append("inside", R"([{"t":1}])"));
    const fs::path file = disk.path() / "Pasta/chat.jsonl";
    ASSERT_TRUE(disk.leave_available(8192));

    // The text alone is 65536 bytes against 8192 available, so the write runs out of room. The
    // file must then end where it did before, or the next record would be glued to a cut line.
    const Json big = Json::array({Json{{"t", 2}, {"text", std::string(64 * 1024, 'x')}}});
    auto failed = harness.call("append_chat_records", {{"recordingId", "inside"}, {"records", big}});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error_text().starts_with("Erro ao gravar chat: ")) << failed.error_text();
    EXPECT_EQ(read_test_file(file), "{\"t\":1}\n");
    EXPECT_EQ(pulse_calls().size(), 1u);

    ASSERT_TRUE(append("inside", R"([{"t":3}])"));
    EXPECT_EQ(read_test_file(file), "{\"t\":1}\n{\"t\":3}\n");
}

TEST_F(ChatStoreTest, AppendsFromManyThreadsKeepEveryLineWhole) {
    constexpr int kThreads = 6, kAppends = 40;
    std::vector<std::thread> writers;
    for (int w = 0; w < kThreads; ++w) {
        writers.emplace_back([this, w] {
            for (int i = 0; i < kAppends; ++i) {
                // The padding takes each append past 3000 bytes, so interleaved writes would tear
                // lines. The reader drops torn lines, and the count would fall short of 6 * 40 * 2
                // = 480.
                std::vector<Json> records{Json{{"t", i}, {"w", w}, {"pad", std::string(3000, 'p')}},
                                          Json{{"t", i}, {"w", w}}};
                ASSERT_TRUE(append_chat_file(harness.states, "rec", records));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(read_all("rec").size(), std::size_t{kThreads * kAppends * 2});
    std::uint64_t bytes = 0;
    for (const auto& call : pulse_calls()) bytes += call.bytes;
    EXPECT_EQ(bytes, fs::file_size(live_chat()));
}

}  // namespace
}  // namespace qv::recording::chat
