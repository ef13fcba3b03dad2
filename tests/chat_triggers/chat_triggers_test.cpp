// Chat triggers and their moments over real stores, real item folders and real pulses: the store's
// edge cases as tables, window runs over pulses built in code, an item whose pulse comes from its
// "chat.jsonl" through the pulse task, seen marks across a restart, and damaged stores kept aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chat_pulse/pulse.h"
#include "chat_pulse/pulse_state.h"
#include "chat_triggers/commands.h"
#include "chat_triggers/triggers.h"
#include "chat_triggers/triggers_state.h"
#include "library/folders.h"
#include "library/item.h"
#include "library/library_state.h"
#include "records/records.h"
#include "support/chat_fixture.h"
#include "support/command_harness.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"

namespace qv::chat_triggers {
namespace {

namespace fs = std::filesystem;
using chat_pulse::ChatPulse;
using chat_pulse::PulseEvent;
using chat_pulse::PulseEventKind;
using qv::testing::read_test_file;
using qv::testing::write_test_file;

// A complete, valid trigger in JSON form. Tests of refused input change or erase a single key, so
// the other fields must stay valid or the wrong one would be reported.
Json trigger_json(const std::string& id, const std::string& kind = "messages", std::uint32_t threshold = 5) {
    return {{"id", id},
            {"name", "Nome " + id},
            {"kind", kind},
            {"threshold", threshold},
            {"windowSeconds", 30},
            {"before", 10},
            {"after", 5},
            {"enabled", true}};
}

ChatTrigger trigger(TriggerKind kind, std::uint32_t threshold, std::uint32_t window, std::uint32_t before = 0,
                    std::uint32_t after = 0, bool enabled = true) {
    return ChatTrigger{"hype", "Hype", kind, threshold, window, before, after, enabled};
}

// Each window's count on its first second, and one second more so that the last window holds it.
ChatPulse pulse_of_windows(const std::vector<std::uint32_t>& counts, std::size_t window = 30) {
    ChatPulse pulse;
    // With counts {6, 9, 2, 7} and a window of 30 this gives 91 seconds, with counts at 0, 30, 60
    // and 90, and a duration of 90. The list needs at least one count, because size() - 1 is
    // unsigned and would wrap on an empty one.
    pulse.messages.assign((counts.size() - 1) * window + 1, 0);
    for (std::size_t w = 0; w < counts.size(); ++w) pulse.messages[w * window] = counts[w];
    pulse.duration = double((counts.size() - 1) * window);
    return pulse;
}

ChatPulse pulse_of_events(std::vector<PulseEvent> events, double duration) {
    ChatPulse pulse;
    pulse.events = std::move(events);
    pulse.duration = duration;
    return pulse;
}

// The numeric part of a moment, so that the cases need not spell out ids and names. Exact
// comparison works because the expected bounds are whole seconds.
struct Span {
    double t, from, to;
    std::uint32_t value;
    bool operator==(const Span&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Span& run) {
    return out << "{t " << run.t << " from " << run.from << " to " << run.to << " value " << run.value << "}";
}

std::vector<Span> spans(const ChatTrigger& trigger, const ChatPulse& pulse) {
    std::vector<Span> out;
    for (const auto& moment : trigger_moment_runs(trigger, pulse, {}))
        out.push_back({moment.t, moment.from, moment.to, moment.value});
    return out;
}

// Neighbouring windows that reach the threshold join into one run, which keeps the highest count.
// In the first case windows 0 and 1 hold 6 and 9, so the run is 0 to 60, its end moves to 75 by
// the 15 seconds after, and its value is 9. The window with 2 breaks the run. The one with 7
// starts another at 90, whose end, 135, may lie past the duration of 90.
TEST(TriggerMomentRuns, WindowCases) {
    struct Case {
        const char* name;
        ChatTrigger trigger;
        ChatPulse pulse;
        std::vector<Span> expected;
    };
    const auto events = [](PulseEventKind kind, std::vector<std::pair<double, std::uint32_t>> list) {
        std::vector<PulseEvent> out;
        for (auto [t, size] : list) out.push_back({t, kind, size});
        return out;
    };
    // A gift counts by its size, so one gift of 5 meets a threshold of 5, while a raid counts as
    // one whatever its size. Raids at 31 and 59 share the window from 30 and give 2, but those at
    // 10 and 40 fall in two windows. With a window of 0, mod events at 3.5 and 4.2 hit seconds 3
    // and 4 and merge into 3 to 5. For the sub at 12, from would be 10 - 30 and is held at 0.
    const std::vector<Case> cases = {
        {"messages per window 6 9 2 7",
         trigger(TriggerKind::Messages, 5, 30, 0, 15),
         pulse_of_windows({6, 9, 2, 7}),
         {{0, 0, 75, 9}, {90, 90, 135, 7}}},
        {"one gift of size 5",
         trigger(TriggerKind::Gift, 5, 30),
         pulse_of_events(events(PulseEventKind::Gift, {{40, 5}}), 90),
         {{30, 30, 60, 5}}},
        {"gifts of another kind do not count",
         trigger(TriggerKind::Cheer, 5, 30),
         pulse_of_events(events(PulseEventKind::Gift, {{40, 5}}), 90),
         {}},
        {"one raid is not two",
         trigger(TriggerKind::Raid, 2, 30),
         pulse_of_events(events(PulseEventKind::Raid, {{10, 400}, {40, 400}}), 90),
         {}},
        {"two raids in one window",
         trigger(TriggerKind::Raid, 2, 30),
         pulse_of_events(events(PulseEventKind::Raid, {{31, 1}, {59, 1}}), 90),
         {{30, 30, 60, 2}}},
        {"window 0 counts as 1",
         trigger(TriggerKind::Mod, 1, 0),
         pulse_of_events(events(PulseEventKind::Mod, {{3.5, 0}, {4.2, 0}}), 10),
         {{3, 3, 5, 1}}},
        {"disabled", trigger(TriggerKind::Messages, 5, 30, 0, 0, false), pulse_of_windows({6, 9, 2, 7}), {}},
        {"threshold 0", trigger(TriggerKind::Messages, 0, 30), pulse_of_windows({6, 9, 2, 7}), {}},
        {"from never below 0",
         trigger(TriggerKind::Sub, 1, 10, 30),
         pulse_of_events(events(PulseEventKind::Sub, {{12, 1}}), 60),
         {{10, 0, 20, 1}}},
        {"events past the last window are dropped",
         trigger(TriggerKind::Sub, 1, 30),
         pulse_of_events(events(PulseEventKind::Sub, {{200, 1}}), 30),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spans(c.trigger, c.pulse), c.expected);
    }
    // A moment id is the trigger id, a colon and the start second of the run. Of the marks given
    // here only hype:90 names a moment, so the first one stays unseen.
    const auto moments =
        trigger_moment_runs(trigger(TriggerKind::Messages, 5, 30), pulse_of_windows({6, 9, 2, 7}),
                            SeenIds({"x", "hype:90", "hype:9"}));
    ASSERT_EQ(moments.size(), 2u);
    EXPECT_EQ(records::write_json(moments[0]),
              Json::parse(R"({"id":"hype:0","triggerId":"hype","triggerName":"Hype","kind":"messages","t":0.0,
                  "value":9,"from":0.0,"to":60.0,"seen":false})"));
    EXPECT_EQ(moments[1].id, "hype:90");
    EXPECT_TRUE(moments[1].seen);
}

// The ids are the multiples of 3 from hype:0 to hype:2997, so hype:1 lies in a gap and hype:3000
// just past the end. The other near misses check that a lookup matches the whole text, case and
// spaces included.
TEST(SeenIds, FindsExactlyTheGivenIds) {
    std::vector<std::string> ids;
    for (int i = 0; i < 1000; ++i) ids.push_back("hype:" + std::to_string(i * 3));
    const SeenIds seen(ids);
    for (const auto& id : ids) EXPECT_TRUE(seen.contains(id)) << id;
    for (const char* other : {"hype:1", "hype:3000", "hype", "", "Hype:0", "hype:0 "})
        EXPECT_FALSE(seen.contains(other));
    EXPECT_FALSE(SeenIds().contains(""));
    EXPECT_TRUE(SeenIds({"a", "a"}).contains("a"));
}

// Runs the commands against a data folder made for the test, with three library items whose
// folders exist on disk. Results are checked both through the commands and in the store files.
class ChatTriggersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        start_states(harness);
        // The library must be saved here because a second harness reloads the items from disk.
        // Seen marks depend on this list too, as marks for an item outside it aren't kept.
        auto locked = harness.states.get<LibraryState>().lock_items();
        locked.list() = {item("a"), item("b"), item("log")};
        ASSERT_TRUE(locked.save());
        for (const auto& made : locked.list()) fs::create_directories(folder(made.id));
    }

    // Static, with the harness as a parameter, so that a test can start a second set of states
    // over the same files, which stands for a restart of the program.
    static void start_states(qv::testing::CommandHarness& run) {
        run.states.emplace<LibraryState>().reload_items();
        run.states.emplace<FoldersState>();
        run.states.emplace<PulseState>();
        run.states.emplace<TriggersState>();
    }
    static library::LibraryItem item(const std::string& id) {
        library::LibraryItem made;
        made.id = id;
        made.title = id;
        made.file_name = id + "/" + id + ".mp4";
        made.type = library::ItemType::Recording;
        made.status = library::ItemStatus::Complete;
        made.date = "2026-01-02T03:04:05+00:00";
        made.chat_channels = {"canal"};
        return made;
    }

    fs::path data_root() const { return home / "data/QuorVantoSoftware"; }
    fs::path folder(const std::string& id) const { return data_root() / "content" / id; }
    fs::path store_path() const { return data_root() / kStoreName; }
    fs::path seen_path() const { return data_root() / kSeenStoreName; }

    Json call(const std::string& name, Json payload) {
        return harness.call(name, std::move(payload)).value();
    }
    Json set(const std::string& channel, Json triggers) {
        return call("set_chat_triggers", {{"channel", channel}, {"triggers", std::move(triggers)}});
    }
    Json get(const std::string& channel) { return call("get_chat_triggers", {{"channel", channel}}); }
    Json defaults(const std::string& channel) {
        return call("get_default_chat_triggers", {{"channel", channel}});
    }
    std::vector<std::string> ids(const Json& list) {
        std::vector<std::string> out;
        for (const auto& entry : list) out.push_back(entry["id"]);
        return out;
    }
    // Takes the events out of the harness, so each call counts what was sent since the last one.
    // Tests drop the result of one call to start again from zero.
    std::size_t changed_events() {
        std::size_t count = 0;
        for (const auto& [name, payload] : harness.take_events())
            if (name == kChangedEvent) {
                EXPECT_EQ(payload, nullptr);
                ++count;
            }
        return count;
    }
    std::vector<fs::path> kept_aside(const fs::path& path) {
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            if (entry.path().filename().string().starts_with(path.filename().string() + ".corrupt-"))
                copies.push_back(entry.path());
        return copies;
    }

    // The order matters: home must exist before data_home points the environment into it, and both
    // before the harness is built. Destruction runs in reverse, so the harness goes while the
    // folder is still there.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{chat_triggers_commands()};
};

// Saving the list of a named channel also makes it the default, which get_default_chat_triggers
// offers with the asked channel added to each id. A channel without a list still answers an empty
// one, as bob does, so the default is a proposal and not a fallback.
TEST_F(ChatTriggersTest, StoreEdges) {
    EXPECT_EQ(get("alice"), Json::array());
    EXPECT_EQ(defaults("alice"), Json::array());
    EXPECT_FALSE(fs::exists(store_path()));

    EXPECT_EQ(set("alice", {trigger_json("hype"), trigger_json("gifts", "gift")}), nullptr);
    EXPECT_EQ(changed_events(), 1u);
    EXPECT_EQ(get("bob"), Json::array());
    const Json for_news = defaults("news");
    EXPECT_EQ(ids(for_news), (std::vector<std::string>{"hype-news", "gifts-news"}));
    EXPECT_EQ(for_news[1]["kind"], "gift");
    EXPECT_EQ(set("news", for_news), nullptr);
    // Saving the proposal for news made it the new default, so its ids now carry both suffixes:
    // hype became hype-news and then hype-news-games.
    EXPECT_EQ(ids(defaults("games")), (std::vector<std::string>{"hype-news-games", "gifts-news-games"}));

    // An empty channel changes only the default list.
    EXPECT_EQ(set("", {trigger_json("only")}), nullptr);
    EXPECT_EQ(get(""), Json::array());
    EXPECT_EQ(ids(defaults("x")), std::vector<std::string>{"only-x"});
    EXPECT_EQ(ids(get("news")), (std::vector<std::string>{"hype-news", "gifts-news"}));

    // Channel keys keep their case; 0 for threshold and window is stored as given.
    Json zero = trigger_json("zero", "mod", 0);
    zero["windowSeconds"] = 0;
    EXPECT_EQ(set("Games", {zero}), nullptr);
    EXPECT_EQ(set("games", {trigger_json("lower")}), nullptr);
    EXPECT_EQ(get("Games"), Json::array({zero}));
    EXPECT_EQ(ids(get("games")), std::vector<std::string>{"lower"});

    // The file is the in-memory store, and the next run reads it.
    const Json file = Json::parse(read_test_file(store_path()));
    // games was the last channel saved, so its list is the default. It is stored with the plain id
    // lower; the suffix appears only in the proposal.
    EXPECT_EQ(file["default"], Json::array({trigger_json("lower")}));
    EXPECT_EQ(file["channels"]["Games"], Json::array({zero}));
    qv::testing::CommandHarness restarted{chat_triggers_commands()};
    start_states(restarted);
    EXPECT_EQ(restarted.call("get_chat_triggers", {{"channel", "news"}}).value(), get("news"));
}

TEST_F(ChatTriggersTest, BadTriggersAreRefusedAndTouchNothing) {
    EXPECT_EQ(set("alice", {trigger_json("hype")}), nullptr);
    const std::string before = read_test_file(store_path());
    (void)changed_events();
    struct Case {
        const char* key;
        Json value;
    };
    // 4294967296 is one more than an unsigned 32-bit field can hold, so it must be refused rather
    // than wrapped to 0. Likewise, null must not be taken for false.
    for (const auto& [key, value] :
         {Case{"threshold", 1.5}, Case{"threshold", -1}, Case{"after", 4294967296LL}, Case{"kind", "bits"},
          Case{"enabled", nullptr}}) {
        Json bad = trigger_json("bad");
        bad[key] = value;
        SCOPED_TRACE(dump_compact(bad));
        auto refused = harness.call("set_chat_triggers", {{"channel", "alice"}, {"triggers", {bad}}});
        ASSERT_FALSE(refused);
        EXPECT_TRUE(
            refused.error_text().starts_with("invalid args `triggers` for command `set_chat_triggers`: "))
            << refused.error_text();
    }
    Json missing = trigger_json("bad");
    missing.erase("before");
    EXPECT_EQ(harness.call("set_chat_triggers", {{"channel", "alice"}, {"triggers", {missing}}}).error_text(),
              "invalid args `triggers` for command `set_chat_triggers`: missing field `before`");
    EXPECT_EQ(
        harness.call("set_chat_triggers", {{"channel", "alice"}, {"triggers", {trigger_json("bad", "bits")}}})
            .error_text(),
        "invalid args `triggers` for command `set_chat_triggers`: unknown variant `bits`, expected one of "
        "`messages`, `sub`, `gift`, `cheer`, `raid`, `mod`");
    EXPECT_EQ(read_test_file(store_path()), before);
    EXPECT_EQ(ids(get("alice")), std::vector<std::string>{"hype"});
    EXPECT_EQ(changed_events(), 0u);
}

TEST_F(ChatTriggersTest, StoredTriggerFilesRead) {
    const std::string one = dump_compact(trigger_json("one"));
    const std::string two = dump_compact(trigger_json("two"));
    struct Case {
        std::string text;
        std::vector<std::string> default_ids;
        std::vector<std::string> canal_ids;
        bool kept_aside;
    };
    // A repeated channel name is no damage and the last one wins, so canal reads two. A repeated
    // field of the store or of a trigger makes the whole file damaged, as does a root that isn't
    // an object. An unknown field is ignored: with extra present, the default list still gives
    // one-x.
    const std::vector<Case> cases = {
        {R"({"channels":{"canal":[)" + one + "],\"canal\":[" + two + "]}}", {}, {"two"}, false},
        {R"({"default":[)" + one + R"(],"default":[)" + two + "]}", {}, {}, true},
        {R"({"default":[{"id":"a","id":"b","name":"n","kind":"sub","threshold":1,"windowSeconds":1,"before":0,)"
         R"("after":0,"enabled":true}]})",
         {},
         {},
         true},
        {R"({"default":[)" + one + R"(],"extra":1})", {"one-x"}, {}, false},
        {"[1, 2]", {}, {}, true},
    };
    fs::create_directories(data_root());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Copies from earlier cases must go first, as the count below expects one or none for this
        // case alone.
        for (const auto& copy : kept_aside(store_path())) fs::remove(copy);
        write_test_file(store_path(), c.text);
        qv::testing::CommandHarness run{chat_triggers_commands()};
        start_states(run);
        EXPECT_EQ(ids(run.call("get_default_chat_triggers", {{"channel", "x"}}).value()), c.default_ids);
        EXPECT_EQ(ids(run.call("get_chat_triggers", {{"channel", "canal"}}).value()), c.canal_ids);
        // The save writes a new store, so the copy is checked at the point where the damaged text
        // would otherwise be lost.
        ASSERT_TRUE(run.call("set_chat_triggers", {{"channel", "novo"}, {"triggers", Json::array()}}));
        const auto copies = kept_aside(store_path());
        ASSERT_EQ(copies.size(), c.kept_aside ? 1u : 0u);
        if (c.kept_aside) {
            EXPECT_EQ(read_test_file(copies[0]), c.text);
        }
    }
}

// outro is saved after canal and so becomes the default, which lets the test tell a channel's own
// list from the default one.
TEST_F(ChatTriggersTest, MomentsOfAnItemFromItsPulse) {
    EXPECT_EQ(set("canal", {trigger_json("hype"), trigger_json("gifts", "gift")}), nullptr);
    EXPECT_EQ(set("outro", {trigger_json("other")}), nullptr);
    chat_pulse::save_chat_pulse(folder("a"), pulse_of_windows({6, 9, 2, 7}));

    // The bounds come from before 10 and after 5: the run 0 to 60 gives 0 to 65, because the start
    // can't go below 0, and the run 90 to 120 gives 80 to 125. The gifts trigger adds nothing, as
    // this pulse has no events.
    const Json listed = call("list_chat_moments", {{"itemId", "a"}, {"channel", "canal"}});
    EXPECT_EQ(listed, Json::parse(R"([
        {"id":"hype:0","triggerId":"hype","triggerName":"Nome hype","kind":"messages","t":0.0,"value":9,
         "from":0.0,"to":65.0,"seen":false},
        {"id":"hype:90","triggerId":"hype","triggerName":"Nome hype","kind":"messages","t":90.0,"value":7,
         "from":80.0,"to":125.0,"seen":false}])"));
    // A channel without a list of its own gives none, even with a default list.
    EXPECT_EQ(call("list_chat_moments", {{"itemId", "a"}, {"channel", "ninguém"}}), Json::array());

    // An item without a pulse answers nothing and is queued once.
    write_test_file(folder("log") / "chat.jsonl",
                    qv::testing::chat_lines({qv::testing::chat_message(1), qv::testing::chat_message(2),
                                             qv::testing::chat_message(3), qv::testing::chat_message(4),
                                             qv::testing::chat_message(5), qv::testing::chat_message(40)}));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(call("list_chat_moments", {{"itemId", "log"}, {"channel", "canal"}}), Json::array());
    EXPECT_EQ(harness.states.get<PulseState>().queue.size(), 1u);

    // The counts: a later query of one item replaces the earlier one; an item without a pulse is left out.
    const Json queries = {{{"itemId", "a"}, {"channel", "outro"}},
                          {{"itemId", "b"}, {"channel", "canal"}},
                          {{"itemId", "a"}, {"channel", "canal"}}};
    // Either list asked for a gives 2 moments, so adding the two queries up would show as 4. b has
    // no entry at all, rather than one with zeros.
    EXPECT_EQ(call("count_chat_moments", {{"items", queries}}),
              Json::parse(R"({"a":{"total":2,"unseen":2}})"));

    // Once the task folded the chat log, the item has its moments.
    while (chat_pulse::run_next_chat_pulse(harness.states)) {
    }
    // Messages 1 to 5 fill the first window up to the threshold of 5; the one at 40 is alone in
    // the second window and stays below it.
    EXPECT_EQ(ids(call("list_chat_moments", {{"itemId", "log"}, {"channel", "canal"}})),
              std::vector<std::string>{"hype:0"});

    EXPECT_EQ(call("mark_moments_seen", {{"itemId", "a"}, {"momentIds", {"hype:90"}}}), nullptr);
    const Json unseen = call(
        "list_unseen_chat_moments",
        {{"items", {{{"itemId", "log"}, {"channel", "canal"}}, {{"itemId", "a"}, {"channel", "canal"}}}}});
    ASSERT_EQ(unseen.size(), 2u);
    EXPECT_EQ(unseen[0]["itemId"], "log");
    EXPECT_EQ(unseen[1]["itemId"], "a");
    EXPECT_EQ(unseen[1]["id"], "hype:0");
    EXPECT_EQ(unseen[1].begin().key(), "itemId");
    // total still counts the marked moment; only unseen goes down.
    EXPECT_EQ(call("count_chat_moments", {{"items", {{{"itemId", "a"}, {"channel", "canal"}}}}}),
              Json::parse(R"({"a":{"total":2,"unseen":1}})"));
}

// Marks keep the order in which they first came, and an id sent again, in the same call or a later
// one, is stored once. The item gone isn't in the library: its call succeeds and sends an event,
// yet no mark of it is kept.
TEST_F(ChatTriggersTest, SeenMarksAreKeptOnceDropLeftItemsAndHoldAfterARestart) {
    (void)changed_events();
    EXPECT_EQ(call("mark_moments_seen", {{"itemId", "a"}, {"momentIds", {"hype:0", "hype:0", "x"}}}),
              nullptr);
    EXPECT_EQ(call("mark_moments_seen", {{"itemId", "a"}, {"momentIds", {"x", "hype:90"}}}), nullptr);
    EXPECT_EQ(call("mark_moments_seen", {{"itemId", "gone"}, {"momentIds", {"hype:0"}}}), nullptr);
    EXPECT_EQ(changed_events(), 3u);
    EXPECT_EQ(call("get_seen_moments", {{"itemId", "a"}}), Json({"hype:0", "x", "hype:90"}));
    EXPECT_EQ(call("get_seen_moments", {{"itemId", "gone"}}), Json::array());
    EXPECT_EQ(read_test_file(seen_path()),
              "{\n  \"a\": [\n    \"hype:0\",\n    \"x\",\n    \"hype:90\"\n  ]\n}");
    EXPECT_FALSE(harness.call("mark_moments_seen", {{"itemId", "a"}, {"momentIds", {1}}}));

    qv::testing::CommandHarness restarted{chat_triggers_commands()};
    start_states(restarted);
    EXPECT_EQ(restarted.call("get_seen_moments", {{"itemId", "a"}}).value(),
              Json({"hype:0", "x", "hype:90"}));
}

// One entry of the wrong type spoils the whole store: hype:0 isn't rescued from the list that also
// holds 7. The next save writes only the new mark, so the old text remains only in the copy.
TEST_F(ChatTriggersTest, ADamagedSeenStoreReadsEmptyAndIsKeptAside) {
    const std::string damaged = R"({"a":["hype:0", 7]})";
    // Written after SetUp has made the states but before the first command, so the test relies on
    // the seen store being read on demand and not when its state is made.
    write_test_file(seen_path(), damaged);
    EXPECT_EQ(call("get_seen_moments", {{"itemId", "a"}}), Json::array());
    EXPECT_EQ(call("mark_moments_seen", {{"itemId", "b"}, {"momentIds", {"m"}}}), nullptr);
    const auto copies = kept_aside(seen_path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_test_file(copies[0]), damaged);
    EXPECT_EQ(Json::parse(read_test_file(seen_path())), Json::parse(R"({"b":["m"]})"));
}

// A save that fails reports its error but doesn't undo the change: the commands go on answering
// with the new list and the added mark.
TEST_F(ChatTriggersTest, AFailedSaveKeepsTheChangeInMemoryAndSendsNothing) {
    EXPECT_EQ(set("alice", {trigger_json("old")}), nullptr);
    EXPECT_EQ(call("mark_moments_seen", {{"itemId", "a"}, {"momentIds", {"m"}}}), nullptr);
    (void)changed_events();
    // The death test runs its body in a child process, whose memory changes never reach this one.
    // So the lambda packs the results into one text, which the pattern checks. The bars are
    // escaped because a plain one means a choice in the pattern.
    EXPECT_EXIT(
        qv::testing::run_with_read_only_folder(
            data_root(),
            [&]() -> std::string {
                auto saved = harness.call("set_chat_triggers",
                                          {{"channel", "alice"}, {"triggers", {trigger_json("new")}}});
                auto marked = harness.call("mark_moments_seen", {{"itemId", "a"}, {"momentIds", {"n"}}});
                return saved.error_text() + " | " + marked.error_text() + " | " +
                       dump_compact(get("alice")[0]["id"]) + " | " +
                       dump_compact(call("get_seen_moments", {{"itemId", "a"}})) + " | " +
                       std::to_string(changed_events());
            }),
        ::testing::ExitedWithCode(0),
        "^Erro ao salvar chat_triggers.json: Read-only file system \\| Erro ao salvar "
        "chat_moments_seen.json: Read-only file system \\| \"new\" \\| \\[\"m\",\"n\"\\] \\| 0$");
}

}  // namespace
}  // namespace qv::chat_triggers
