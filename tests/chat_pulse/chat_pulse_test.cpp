/*
 * Checks how chat logs are folded into a pulse: message counts per one-second slot, a list of
 * notable events, and a record of how far the log was read. Records reach a pulse either by
 * reading chat.jsonl or through the append hook, which folds new records into a cached pulse or
 * queues the item for the refresh task. The tests hold both paths to the result of one cold pass
 * over the file. They also cover saving, throttling, stale files, unknown items, deletion and
 * concurrent use, all on a temporary data folder with a three-item library.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "chat_pulse/commands.h"
#include "chat_pulse/pulse.h"
#include "chat_pulse/pulse_state.h"
#include "library/folders.h"
#include "library/item.h"
#include "library/item_commands.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "recording/chat/chat_file.h"
#include "support/chat_fixture.h"
#include "support/command_harness.h"
#include "support/manual_clock.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace qv::chat_pulse {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_test_file;
using qv::testing::write_test_file;

std::string lines_of(const std::vector<Json>& records) {
    return qv::testing::chat_lines(records);
}
Json message(double t) {
    return qv::testing::chat_message(t);
}
using qv::testing::chat_event;
using qv::testing::generated_chat;

class ChatPulseTest : public ::testing::Test {
  protected:
    // The states must exist before the first command runs. The lock taken on the item list ends
    // with its block, before the hook is installed.
    void SetUp() override {
        harness.states.emplace<LibraryState>();
        harness.states.emplace<FoldersState>();
        harness.states.emplace<PulseState>();
        {
            auto locked = harness.states.get<LibraryState>().lock_items();
            locked.list() = {item("cold"), item("live"), item("empty")};
            ASSERT_TRUE(locked.save());
        }
        // This connects the chat file writer to the pulse code: append_chat_file reaches
        // update_chat_pulse through it. The lambda captures this, so it must not outlive the
        // fixture.
        library::neighbour_calls().update_chat_pulse =
            [this](const std::string& id, const std::vector<Json>& records, std::uint64_t bytes) {
                update_chat_pulse(harness.states, id, records, bytes);
            };
    }
    // Both hooks are cleared here, including the one that a single test installs, because each
    // captures a fixture that is about to be destroyed.
    void TearDown() override {
        library::neighbour_calls().update_chat_pulse = nullptr;
        library::neighbour_calls().forget_chat_pulse = nullptr;
    }

    static library::LibraryItem item(const std::string& id) {
        library::LibraryItem made;
        made.id = id;
        made.title = id;
        // The item's folder is taken from this relative name, so it has to agree with folder():
        // "live/live.mp4" gives content/live.
        made.file_name = id + "/" + id + ".mp4";
        made.type = library::ItemType::Recording;
        made.status = library::ItemStatus::Complete;
        made.date = "2026-01-02T03:04:05+00:00";
        return made;
    }

    fs::path folder(const std::string& id) const { return home / "data/QuorVantoSoftware/content" / id; }
    fs::path chat(const std::string& id) const { return folder(id) / "chat.jsonl"; }
    Json pulse_answer(const std::string& id) {
        return harness.call("get_chat_pulse", {{"itemId", id}}).value();
    }
    void append(const std::string& id, const std::vector<Json>& records) {
        // A failed ASSERT in a helper leaves just the helper, so the calling test records the
        // failure but carries on.
        ASSERT_TRUE(recording::chat::append_chat_file(harness.states, id, records));
    }
    PulseState& state() { return harness.states.get<PulseState>(); }
    // Taking the events also empties the queue, so each call counts just what was announced since
    // the previous one, and events with other names are dropped along the way.
    std::size_t ready_events() {
        std::size_t count = 0;
        for (const auto& [name, payload] : harness.take_events()) count += name == "chat-pulse://ready";
        return count;
    }
    // What one pass from nothing over the item's file gives.
    ChatPulse cold_pass(const std::string& id) {
        // Starts from an empty pulse and bypasses the cache, the saved file and the queue, which
        // makes it an independent reference for the other paths.
        ChatPulse pulse;
        (void)ingest_chat_log(folder(id), pulse);
        return pulse;
    }

    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{chat_pulse_commands()};
};

TEST_F(ChatPulseTest, AppendsFoldToTheSamePulseAsOneColdPass) {
    const auto records = generated_chat();
    write_test_file(chat("cold"), lines_of(records));
    const Json cold = pulse_answer("cold");

    // The live item starts with the first half and gets the rest in 50 appends.
    const std::size_t half = records.size() / 2;
    // The answer requested after this write puts a pulse in the cache. Without one, the appends
    // below would be queued for the task instead of being folded in place.
    write_test_file(chat("live"), lines_of({records.begin(), records.begin() + static_cast<long>(half)}));
    (void)pulse_answer("live");
    // Rounds up so that at most 50 appends cover the rest: 1000 remaining records give steps of
    // 20, and 1001 give steps of 21. The std::min below keeps the last step from running past the
    // end.
    const std::size_t step = (records.size() - half + 49) / 50;
    for (std::size_t from = half; from < records.size(); from += step)
        append("live", {records.begin() + static_cast<long>(from),
                        records.begin() + static_cast<long>(std::min(from + step, records.size()))});
    EXPECT_FALSE(run_next_chat_pulse(harness.states)) << "every append was folded in place";
    const Json live = pulse_answer("live");

    // Comparing the whole text covers the byte position, the pending gifts and the key order along
    // with the counts.
    EXPECT_EQ(dump_compact(live), dump_compact(cold));
    const auto messages = cold["messages"].get<std::vector<std::uint32_t>>();
    EXPECT_EQ(std::accumulate(messages.begin(), messages.end(), 0u), 1520u);
    // The last record lies at 1199 s and slots are one second wide starting at 0, so there are
    // 1200 of them.
    EXPECT_EQ(messages.size(), 1200u);
    EXPECT_EQ(cold["consumed"], fs::file_size(chat("cold")));
    EXPECT_EQ(cold["records"], records.size());
    EXPECT_EQ(cold["events"], Json::parse(R"([{"t":100.0,"kind":"gift","size":5},
        {"t":300.0,"kind":"raid","size":42},{"t":400.0,"kind":"cheer","size":100},
        {"t":501.0,"kind":"mod","size":1}])"));
    EXPECT_EQ(cold["pending_gifts"], Json::object());
    EXPECT_EQ(cold["duration"], 1199.0);
}

// The expected text is compared character by character with a compact dump, so its key order and
// number format (4.0, not 4) matter.
struct FoldCase {
    const char* name;
    std::vector<const char*> records;
    const char* expected;  // messages, events, pending_gifts, records and duration of the pulse
};

TEST(ApplyChatRecord, EdgeCases) {
    // A time of 3.7 counts in slot 3, while a missing or non-numeric time counts in slot 0. A
    // message with a negative time or one past 604800 s is dropped, yet still adds to records, as
    // does a line that is no object. A ban at -2 is kept at 0, whereas "clear" and "follow" make
    // no event but still move the duration. Gift counts of 0 and 2.5 fall back to 1. A burst at
    // 100 absorbs single gifts by the same nick until 220 (120 s later), so one at 221 makes its
    // own event.
    const FoldCase cases[] = {
        {"fraction of a second",
         {R"({"kind":"msg","t":3.7})"},
         R"({"messages":[0,0,0,1],"events":[],"pending_gifts":{},"records":1,"duration":3.7})"},
        {"negative t",
         {R"({"kind":"msg","t":-1})"},
         R"({"messages":[],"events":[],"pending_gifts":{},"records":1,"duration":0.0})"},
        {"no t",
         {R"({"kind":"msg"})", R"({"kind":"msg","t":"5"})"},
         R"({"messages":[2],"events":[],"pending_gifts":{},"records":2,"duration":0.0})"},
        {"beyond a week",
         {R"({"kind":"msg","t":1e12})", R"({"kind":"msg","t":604801})", R"([1])"},
         R"({"messages":[],"events":[],"pending_gifts":{},"records":3,"duration":0.0})"},
        {"moderator actions",
         {R"({"kind":"mod","t":4,"action":"clear"})", R"({"kind":"mod","t":-2,"action":"ban"})"},
         R"({"messages":[],"events":[{"t":0.0,"kind":"mod","size":1}],"pending_gifts":{},"records":2,"duration":4.0})"},
        {"empty nick takes the name",
         {R"({"kind":"event","t":1,"type":"submysterygift","nick":"","name":"Bia","giftCount":2})"},
         R"({"messages":[],"events":[{"t":1.0,"kind":"gift","size":2}],"pending_gifts":{"Bia":{"left":2,"until":121.0}},"records":1,"duration":1.0})"},
        {"no nick and no name",
         {R"({"kind":"event","t":1,"type":"submysterygift","giftCount":3})"},
         R"({"messages":[],"events":[{"t":1.0,"kind":"gift","size":3}],"pending_gifts":{"":{"left":3,"until":121.0}},"records":1,"duration":1.0})"},
        {"gift counts 0 and 2.5",
         {R"({"kind":"event","t":1,"type":"submysterygift","nick":"A","giftCount":0})",
          R"({"kind":"event","t":2,"type":"submysterygift","nick":"B","giftCount":2.5})"},
         R"({"messages":[],"events":[{"t":1.0,"kind":"gift","size":1},{"t":2.0,"kind":"gift","size":1}],"pending_gifts":{"A":{"left":1,"until":121.0},"B":{"left":1,"until":122.0}},"records":2,"duration":2.0})"},
        {"raid without viewers, super chat, subscription",
         {R"({"kind":"event","t":1,"type":"raid"})", R"({"kind":"event","t":2,"type":"superchat"})",
          R"({"kind":"event","t":3,"type":"resub"})", R"({"kind":"event","t":4,"type":"follow"})"},
         R"({"messages":[],"events":[{"t":1.0,"kind":"raid","size":0},{"t":2.0,"kind":"cheer","size":1},{"t":3.0,"kind":"sub","size":1}],"pending_gifts":{},"records":4,"duration":4.0})"},
        {"single gift after the burst's time",
         {R"({"kind":"event","t":100,"type":"submysterygift","nick":"Ana","giftCount":5})",
          R"({"kind":"event","t":221,"type":"subgift","nick":"Ana"})"},
         R"({"messages":[],"events":[{"t":100.0,"kind":"gift","size":5},{"t":221.0,"kind":"gift","size":1}],"pending_gifts":{"Ana":{"left":5,"until":220.0}},"records":2,"duration":221.0})"},
        {"sixth single gift of a burst of five",
         {R"({"kind":"event","t":100,"type":"submysterygift","nick":"Ana","giftCount":5})",
          R"({"kind":"event","t":101,"type":"subgift","nick":"Ana"})",
          R"({"kind":"event","t":102,"type":"subgift","nick":"Ana"})",
          R"({"kind":"event","t":103,"type":"subgift","nick":"Ana"})",
          R"({"kind":"event","t":104,"type":"subgift","nick":"Ana"})",
          R"({"kind":"event","t":105,"type":"subgift","nick":"Ana"})",
          R"({"kind":"event","t":106,"type":"subgift","nick":"Ana"})"},
         R"({"messages":[],"events":[{"t":100.0,"kind":"gift","size":5},{"t":106.0,"kind":"gift","size":1}],"pending_gifts":{},"records":7,"duration":106.0})"},
    };
    // In the last row the burst leaves five gifts open. Those at 101 to 105 use them up without
    // events of their own and the pending entry disappears, so the gift at 106 is listed
    // separately with size 1.
    for (const auto& row : cases) {
        ChatPulse pulse;
        for (const char* record : row.records) apply_chat_record(pulse, Json::parse(record));
        const Json whole = chat_pulse_json(pulse);
        // Picks the fields that folding alone decides. The consumed position is left out because
        // no file is read here.
        const Json seen{{"messages", whole["messages"]},
                        {"events", whole["events"]},
                        {"pending_gifts", whole["pending_gifts"]},
                        {"records", whole["records"]},
                        {"duration", whole["duration"]}};
        EXPECT_EQ(dump_compact(seen), row.expected) << row.name;
        // Each pulse must also survive being written and parsed again, including fractional
        // durations, pending gifts and an empty nick.
        EXPECT_EQ(parse_chat_pulse(chat_pulse_text(pulse)), pulse) << row.name;
    }
}

TEST_F(ChatPulseTest, OnlyWholeLinesAreFoldedAndBadLinesAreCounted) {
    const std::string first = R"({"kind":"msg","t":1})"
                              "\n";
    // Four lines that yield no record: an empty one, one of blanks, one that is not JSON and one
    // whose nick is not valid UTF-8. They are passed over for good, so their bytes still count as
    // consumed.
    const std::string skipped = "\n   \nnot json\n{\"kind\":\"msg\",\"nick\":\"\xC3\x28\"}\n";
    write_test_file(chat("live"), first + skipped + R"({"kind":"msg","t":2})");
    ChatPulse pulse;
    EXPECT_TRUE(ingest_chat_log(folder("live"), pulse));
    // The first line has 21 bytes and the skipped ones 41, so reading stops at 62, just before the
    // line that has no newline yet.
    EXPECT_EQ(pulse.consumed, first.size() + skipped.size());
    EXPECT_EQ(pulse.records, 1u);
    // Nothing can be folded until the newline arrives, and the pulse stays as it was. Taking the
    // cut line now would risk reading half a record, or counting it twice later.
    EXPECT_FALSE(ingest_chat_log(folder("live"), pulse)) << "the cut line waits";

    write_test_file(chat("live"), first + skipped +
                                      R"({"kind":"msg","t":2})"
                                      "\n");
    EXPECT_TRUE(ingest_chat_log(folder("live"), pulse));
    EXPECT_EQ(pulse.consumed, fs::file_size(chat("live")));
    // Messages at 1 s and 2 s fill slots 1 and 2, and slot 0 stays at zero. The first line was not
    // counted again.
    EXPECT_EQ(pulse.messages, (std::vector<std::uint32_t>{0, 1, 1}));

    // A shorter log was replaced: folded afresh.
    write_test_file(chat("live"), R"({"kind":"msg","t":0.5})"
                                  "\n");
    // The new log has 23 bytes while 83 were already consumed. A position beyond the end of the
    // file shows that the log is a different one, so the old counts are discarded.
    EXPECT_TRUE(ingest_chat_log(folder("live"), pulse));
    EXPECT_EQ(pulse, cold_pass("live"));
    EXPECT_EQ(pulse.messages, (std::vector<std::uint32_t>{1}));
}

TEST_F(ChatPulseTest, AStalePulseFileIsRebuilt) {
    write_test_file(chat("live"), lines_of({message(1), message(2)}));
    ChatPulse good = cold_pass("live");
    std::string text = chat_pulse_text(good);
    // Swaps just the version at the start and leaves the rest valid, so the version alone must
    // cause the refusal.
    const std::string version_two = "{\"version\":2" + text.substr(std::string("{\"version\":1").size());
    for (const std::string& stored :
         {version_two, text.substr(0, text.size() - 3), text + "x", std::string("[]")}) {
        // A cached pulse would answer without looking at the file, so the cache is emptied for
        // each variant.
        harness.states.get<PulseState>().pulses.clear();
        write_test_file(folder("live") / "chat-pulse.json", stored);
        EXPECT_FALSE(load_chat_pulse(folder("live"))) << stored;
        EXPECT_EQ(dump_compact(pulse_answer("live")), text) << stored;
        // The rebuilt pulse must also replace the unusable file, not just be returned.
        EXPECT_EQ(read_test_file(folder("live") / "chat-pulse.json"), text) << stored;
    }
    // A file of version 1 is taken as it stands: a wrong count in it shows it was not re-read.
    ChatPulse stored = good;
    // The stored position already equals the log's size, so there is nothing new to fold and the
    // 99 comes through untouched.
    stored.records = 99;
    write_test_file(folder("live") / "chat-pulse.json", chat_pulse_text(stored));
    state().pulses.clear();
    EXPECT_EQ(pulse_answer("live")["records"], 99);
}

TEST_F(ChatPulseTest, AppendsAreThrottledByTheTaskClock) {
    qv::testing::ManualClock clock;
    // The clock is a local object and the state keeps a pointer to it, so the system clock has to
    // be put back before the test ends.
    state().clock = &clock;
    // Sleeping on the manual clock moves its time forward, so the test controls the seconds
    // exactly and does not depend on the machine's speed.
    auto pass = [&](int seconds) { (void)clock.sleep_for({}, std::chrono::seconds(seconds)); };
    write_test_file(chat("live"), lines_of({message(0)}));
    (void)pulse_answer("live");  // saves at 0 s
    // Remembers the file as saved at 0 s. The events raised up to here are discarded, so the
    // counts below concern the appends alone.
    const std::string saved = read_test_file(folder("live") / "chat-pulse.json");
    (void)harness.take_events();

    // The appends fall at 0, 5, 10, 29 and 30 s. Announcements come at 0 and 10 s, since they must
    // be 10 s apart; the save at 0 s holds back the next one until 30 s.
    append("live", {message(1)});
    EXPECT_EQ(ready_events(), 1u);
    pass(5);
    append("live", {message(2)});
    EXPECT_EQ(ready_events(), 0u) << "5 s after the last one";
    pass(5);
    append("live", {message(3)});
    EXPECT_EQ(ready_events(), 1u) << "10 s after the last one";
    pass(19);
    append("live", {message(4)});
    EXPECT_EQ(read_test_file(folder("live") / "chat-pulse.json"), saved) << "29 s after the save";
    pass(1);
    append("live", {message(5)});
    // The new file may appear some time after the append returns, so the test polls for it. The
    // count of 6 stands for messages 0 to 5, including those that were held only in memory.
    ASSERT_TRUE(qv::testing::wait_until([&] {
        auto written = parse_chat_pulse(read_test_file(folder("live") / "chat-pulse.json"));
        return written && written->records == 6;
    }));
    EXPECT_EQ(dump_compact(pulse_answer("live")), chat_pulse_text(cold_pass("live")));
    state().clock = &runtime::system_task_clock();
}

TEST_F(ChatPulseTest, AnItemQueuedTwiceIsRefreshedOnce) {
    write_test_file(chat("live"), lines_of({message(1)}));
    // Queuing the same item twice leaves one entry, so three calls make two runs. The unknown item
    // still takes up one of them, although it yields no event.
    queue_chat_pulse(state(), "live");
    queue_chat_pulse(state(), "live");
    queue_chat_pulse(state(), "nobody");
    EXPECT_TRUE(run_next_chat_pulse(harness.states));
    EXPECT_TRUE(run_next_chat_pulse(harness.states));
    EXPECT_FALSE(run_next_chat_pulse(harness.states));
    const auto events = harness.take_events();
    ASSERT_EQ(events.size(), 1u) << "an unknown item announces nothing";
    EXPECT_EQ(events[0].second, "live");
    EXPECT_EQ(state().pulses.at("live").records, 1u);

    // The first append without a cached pulse goes to the task, which folds it once.
    write_test_file(chat("cold"), lines_of({message(1)}));
    // The file already holds both lines when the task runs. Folding the appended record on top of
    // that read would give 3 records instead of 2.
    append("cold", {message(2)});
    EXPECT_TRUE(run_next_chat_pulse(harness.states));
    EXPECT_EQ(state().pulses.at("cold"), cold_pass("cold"));
    EXPECT_EQ(state().pulses.at("cold").records, 2u);
}

TEST_F(ChatPulseTest, ItemsWithoutChatOrUnknownIds) {
    // A known item without a log gets an empty pulse, and an unknown one gets null.
    EXPECT_EQ(
        dump_compact(pulse_answer("empty")),
        R"({"version":1,"slot":1.0,"messages":[],"events":[],"consumed":0,"records":0,"duration":0.0,"pending_gifts":{}})");
    EXPECT_EQ(state().pulses.count("empty"), 1u);
    EXPECT_EQ(pulse_answer("nobody"), nullptr);
    EXPECT_FALSE(known_chat_pulse(harness.states, "nobody"));
    // The item exists, but this lookup does not compute anything: it finds a pulse just in the
    // cache or in a saved file.
    EXPECT_FALSE(known_chat_pulse(harness.states, "cold")) << "nothing cached or saved";
    EXPECT_FALSE(fs::exists(folder("empty"))) << "no folder is made for a pulse";
    // Saving into a missing folder must do nothing, as a late save could otherwise recreate the
    // folder of an item that was just deleted.
    save_chat_pulse(folder("empty"), ChatPulse{});
    EXPECT_FALSE(fs::exists(folder("empty"))) << "a save after the item's folder went does not bring it back";
    EXPECT_TRUE(harness.take_events().empty());
}

TEST_F(ChatPulseTest, FileNamesLeadingOutOfTheContentFolderHaveNoPulse) {
    // A chat log where a naive join would find it: above the content folder and at an absolute path.
    const fs::path above = home / "data" / "outside";
    const fs::path absolute = home / "abs";
    for (const fs::path& place : {above, absolute})
        write_test_file(place / "chat.jsonl", lines_of({message(1)}));
    // From the content folder, ../../outside leads to data/outside, where a log was placed.
    // Joining with an absolute path discards the left side altogether, so the other two would land
    // outside as well.
    const std::pair<const char*, std::string> items[] = {
        {"up", "../../outside/x.mp4"}, {"abs", (absolute / "x.mp4").string()}, {"etc", "/etc/x.mp4"}};
    {
        // The block ends the lock on the item list before the commands below look the items up.
        auto locked = harness.states.get<LibraryState>().lock_items();
        for (const auto& [id, name] : items) {
            library::LibraryItem escaping = item(id);
            escaping.file_name = name;
            locked.list().push_back(escaping);
        }
        ASSERT_TRUE(locked.save());
    }
    for (const auto& [id, name] : items) {
        // The answer is null, not an empty pulse, although these ids are in the library. Nothing
        // may be cached for them or written beside the outside logs.
        EXPECT_EQ(pulse_answer(id), nullptr) << name;
        EXPECT_FALSE(known_chat_pulse(harness.states, id)) << name;
        EXPECT_EQ(state().pulses.count(id), 0u) << name;
    }
    for (const fs::path& place : {above, absolute}) EXPECT_FALSE(fs::exists(place / "chat-pulse.json"));
    EXPECT_FALSE(fs::exists("/etc/chat-pulse.json"));
}

TEST_F(ChatPulseTest, DeletingAnItemForgetsItsPulse) {
    // Installed here because the other tests do not need it; TearDown removes it again.
    library::neighbour_calls().forget_chat_pulse = [this](const std::string& id) {
        forget_chat_pulse(state(), id);
    };
    write_test_file(chat("live"), lines_of({message(1), message(2)}));
    // Fills the cache first, since otherwise the check after the deletion would hold without
    // anything being forgotten.
    ASSERT_NE(pulse_answer("live"), nullptr);
    ASSERT_EQ(state().pulses.count("live"), 1u);
    const auto deleted = library::delete_library_item(harness.states, "live");
    ASSERT_TRUE(deleted) << deleted.error_text();
    EXPECT_EQ(state().pulses.count("live"), 0u);
    EXPECT_EQ(state().pulses.count("cold"), 0u);
    EXPECT_EQ(pulse_answer("live"), nullptr);
}

TEST_F(ChatPulseTest, TheLastPassSavesAndForgets) {
    qv::testing::ManualClock clock;
    state().clock = &clock;
    write_test_file(chat("live"), lines_of({message(1)}));
    (void)pulse_answer("live");
    append("live", {message(2)});  // within the save throttle: only in memory
    // Writes the pulse despite the save throttle, then drops the item from the cache and from both
    // throttle tables, so nothing about it stays in memory.
    finish_chat_pulse(harness.states, "live");
    EXPECT_EQ(read_test_file(folder("live") / "chat-pulse.json"), chat_pulse_text(cold_pass("live")));
    EXPECT_EQ(state().pulses.count("live"), 0u);
    EXPECT_EQ(state().saved_at.count("live"), 0u);
    EXPECT_EQ(state().emitted_at.count("live"), 0u);
    // With the cache empty, this answer can come just from the file that was written.
    EXPECT_TRUE(known_chat_pulse(harness.states, "live")) << "the saved file is found again";
    state().clock = &runtime::system_task_clock();
}

// One thread appends while another keeps requesting and refreshing the same pulse. A record missed
// between reading the file and folding an append would lower the count, and one taken by both
// would raise it.
TEST_F(ChatPulseTest, AppendsAgainstRefreshesLoseAndRepeatNothing) {
    write_test_file(chat("live"), "");
    std::atomic<bool> done = false;
    std::thread reader([&] {
        while (!done) {
            (void)pulse_answer("live");
            (void)run_next_chat_pulse(harness.states);
        }
    });
    // Times run from 0 to 999.9 s in steps of 0.1, so each slot ends up with about ten messages.
    for (int i = 0; i < 10000; ++i) append("live", {message(i / 10.0)});
    done = true;
    // The reader has to finish before the queue is emptied here, so that no other thread changes
    // the state during the final comparison.
    reader.join();
    // The last appends may have left a refresh queued after the reader's final turn, so whatever
    // remains is run before comparing.
    while (run_next_chat_pulse(harness.states)) {
    }
    const ChatPulse cold = cold_pass("live");
    EXPECT_EQ(cold.records, 10000u);
    EXPECT_EQ(dump_compact(pulse_answer("live")), chat_pulse_text(cold));
}

}  // namespace
}  // namespace qv::chat_pulse
