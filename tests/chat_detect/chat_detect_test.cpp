// Moment detection and its commands over real item folders, real pulses and the real stores: the
// 1,200-s chat fixture, window cases as pulses built in code, the per-channel switch, seen marks
// across a restart, damaged files, and the paths from appends, the task and the recording's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chat_detect/commands.h"
#include "chat_detect/detect_state.h"
#include "chat_detect/moments.h"
#include "chat_pulse/commands.h"
#include "chat_pulse/pulse.h"
#include "chat_pulse/pulse_state.h"
#include "library/folders.h"
#include "library/item.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "recording/chat/chat_file.h"
#include "support/chat_fixture.h"
#include "support/command_harness.h"
#include "support/polling.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"

namespace qv::chat_detect {
namespace {

namespace fs = std::filesystem;
using chat_pulse::ChatPulse;
using qv::testing::read_test_file;
using qv::testing::write_test_file;

// Both command tables in one harness, since detection works on the pulses that the other module
// keeps.
std::vector<CommandDef> all_rows() {
    auto rows = chat_detect_commands();
    for (auto& row : chat_pulse::chat_pulse_commands()) rows.push_back(std::move(row));
    return rows;
}

// A pulse whose messages are `seconds`, as long as `duration`.
ChatPulse pulse_of_seconds(std::vector<std::uint32_t> seconds, double duration) {
    ChatPulse pulse;
    pulse.messages = std::move(seconds);
    pulse.duration = duration;
    return pulse;
}

// Each window's count on its first second; as long as the windows.
ChatPulse pulse_of_windows(const std::vector<std::uint32_t>& counts, std::optional<double> duration = {}) {
    // A window is kWindowSeconds long, 30 in the cases below, so eight counts become 240 seconds
    // with counts at 0, 30, 60 and so on.
    std::vector<std::uint32_t> seconds(counts.size() * kWindowSeconds, 0);
    for (std::size_t w = 0; w < counts.size(); ++w) seconds[w * kWindowSeconds] = counts[w];
    // A given duration can cut the last window short without removing its count: 239.9 over eight
    // counts leaves seven full windows.
    return pulse_of_seconds(std::move(seconds), duration.value_or(double(counts.size() * kWindowSeconds)));
}

std::vector<std::uint32_t> repeated(std::size_t n, std::uint32_t count) {
    return std::vector<std::uint32_t>(n, count);
}

// Gives each test a library of eight items with real folders and a full set of states. The item
// lists differ in their channels, as the switch tests depend on which channel comes first. Tests
// call the commands through the harness or detection directly, then compare the cache, the moments
// file and the events.
class ChatDetectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        start_states(harness);
        auto locked = harness.states.get<LibraryState>().lock_items();
        // The order counts: a later test reaches "a" by its index 1. In "second" and "also" the
        // channel desligado stands in different places, and "mute" has no channel.
        locked.list() = {item("fix", {"canal"}),
                         item("a", {"canal"}),
                         item("b", {"canal", "x"}),
                         item("none", {"canal"}),
                         item("off", {"desligado"}),
                         item("second", {"outro", "desligado"}),
                         item("also", {"desligado", "canal"}),
                         item("mute", {})};
        ASSERT_TRUE(locked.save());
        // Saving moments does not create a missing item folder, so the folders have to exist
        // before detection writes.
        for (const auto& made : locked.list()) fs::create_directories(folder(made.id));
    }
    void TearDown() override {
        // These hooks are shared by the whole process, and the one set in start_states refers to
        // this test's harness. Left in place, it would be called by a later test after that
        // harness is gone.
        auto& calls = library::neighbour_calls();
        calls.update_chat_pulse = nullptr;
        calls.forget_detected_moments = nullptr;
        calls.finish_chat_pulse = nullptr;
    }

    // The states of one run of the program, with detection hooked in as at start-up.
    static void start_states(qv::testing::CommandHarness& run) {
        // Reads the saved item list, which is empty in SetUp and filled when a test starts a
        // second run over the same folder.
        run.states.emplace<LibraryState>().reload_items();
        run.states.emplace<FoldersState>();
        run.states.emplace<PulseState>();
        run.states.emplace<DetectState>();
        // Comes after the states it works with have been added.
        install_moment_detection(run.states);
        library::neighbour_calls().update_chat_pulse =
            [&run](const std::string& id, const std::vector<Json>& records, std::uint64_t bytes) {
                chat_pulse::update_chat_pulse(run.states, id, records, bytes);
            };
    }

    static library::LibraryItem item(const std::string& id, std::vector<std::string> channels,
                                     library::ItemStatus status = library::ItemStatus::Complete) {
        library::LibraryItem made;
        made.id = id;
        made.title = id;
        made.file_name = id + "/" + id + ".mp4";
        made.type = library::ItemType::Recording;
        made.status = status;
        made.date = "2026-01-02T03:04:05+00:00";
        made.chat_channels = std::move(channels);
        return made;
    }

    fs::path data_root() const { return home / "data/QuorVantoSoftware"; }
    fs::path folder(const std::string& id) const { return data_root() / "content" / id; }
    // The moments file lies in the item's own folder, beside chat.jsonl.
    fs::path moments_path(const std::string& id) const { return folder(id) / kMomentsFileName; }
    PulseState& pulses() { return harness.states.get<PulseState>(); }
    DetectState& detect() { return harness.states.get<DetectState>(); }

    Json call(const std::string& name, Json payload) {
        return harness.call(name, std::move(payload)).value();
    }
    Json list(const std::string& id) { return call("list_detected_moments", {{"itemId", id}}); }
    Json count(const std::vector<std::string>& ids) {
        return call("count_detected_moments", {{"itemIds", ids}});
    }
    // Takes all waiting events and drops those of other kinds. A call therefore also clears the
    // queue, and some tests use it just for that.
    std::vector<Json> moment_events() {
        std::vector<Json> payloads;
        for (auto& [name, payload] : harness.take_events())
            if (name == kMomentsChangedEvent) payloads.push_back(std::move(payload));
        return payloads;
    }
    std::vector<DetectedMoment> detect_over(const std::string& id, const ChatPulse& pulse, bool forced) {
        detect_chat_moments(harness.states, id, pulse, forced);
        // Reads the result from the cache, so an empty list can mean no moments or no cached
        // entry. Tests that need the difference ask cached_moments themselves.
        auto cached = cached_moments(detect(), id);
        return cached ? cached->moments : std::vector<DetectedMoment>{};
    }
    // Saved, so that the listing commands find the pulse without a chat log.
    void give_pulse(const std::string& id, const ChatPulse& pulse) {
        chat_pulse::save_chat_pulse(folder(id), pulse);
    }
    std::vector<fs::path> kept_aside(const fs::path& path) {
        std::vector<fs::path> copies;
        // The search runs in the folder that holds the file, which must exist, or the iterator
        // throws.
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            if (entry.path().filename().string().starts_with(path.filename().string() + ".corrupt-"))
                copies.push_back(entry.path());
        return copies;
    }

    // The folder, the variable pointing to it and then the harness: each needs the one before it,
    // and they are torn down in reverse.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{all_rows()};
};

TEST_F(ChatDetectTest, TheFixtureGivesOneMomentOnceAndKeepsItsId) {
    write_test_file(folder("fix") / "chat.jsonl", qv::testing::chat_lines(qv::testing::generated_chat()));

    // No pulse yet: an empty answer, and the task is asked for one.
    EXPECT_EQ(list("fix"), Json::array());
    // Listing does not build the pulse itself; it leaves the item in the queue, and
    // run_next_chat_pulse below does the work.
    EXPECT_EQ(pulses().queued, std::set<std::string>{"fix"});
    EXPECT_TRUE(moment_events().empty());
    ASSERT_TRUE(chat_pulse::run_next_chat_pulse(harness.states));
    // Building the pulse also runs detection, which sends one event with the item's id.
    EXPECT_EQ(moment_events(), std::vector<Json>{Json("fix")});

    const Json listed = list("fix");
    ASSERT_EQ(listed.size(), 1u);
    const Json& moment = listed[0];
    EXPECT_TRUE(std::regex_match(moment["id"].get<std::string>(), std::regex("mom-[0-9a-f]{32}")));
    Json rest = moment;
    rest.erase("id");
    // The baseline is the product of 30 and 1.15, and 1.15 has no exact binary form. Rounding to
    // nine places keeps the text comparison below from failing on the last digits.
    rest["baseline"] = std::round(rest["baseline"].get<double>() * 1e9) / 1e9;
    // The text comparison also fixes the order of the keys and that times are written as decimals
    // and value as a whole number. The id is random and was checked and removed above.
    EXPECT_EQ(dump_compact(rest),
              R"({"t":600.0,"from":567.0,"to":657.0,"value":350,"peakAt":612.0,"recommendedStart":582.0,)"
              R"("baseline":34.5,"seen":false})");
    const std::string file = read_test_file(moments_path("fix"));
    // Only full windows count, so 39 of them means that the pulse ends after 1,170 s but before
    // 1,200 s.
    EXPECT_TRUE(file.starts_with(R"({"version":6,"windows":39,"ratio":1.15,"moments":[{"id":")")) << file;

    // A forced pass over the same pulse adds nothing and keeps the id.
    auto pulse = chat_pulse::refresh_chat_pulse(harness.states, "fix");
    ASSERT_TRUE(pulse);
    // The same run is found again and matched with the stored moment. A new id would lose the seen
    // mark and any reference a caller holds.
    const auto again = detect_over("fix", *pulse, true);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].id, moment["id"]);
    EXPECT_TRUE(moment_events().empty());
    EXPECT_EQ(list("fix"), listed);
}

// What one moment must look like. t is the start of the run's first window, value is the count of
// its busiest window and not the sum of the run, and peak_at is the start of the busiest five
// seconds in that window.
struct Expected {
    double t;
    std::uint32_t value;
    double peak_at, from, to, recommended_start;
};
// One call of detection; the passes of a case share the cache and file, so a later pass meets what
// an earlier one stored.
struct Pass {
    bool forced;
    std::vector<Expected> moments;  // all of the item's moments afterwards
};
struct WindowCase {
    const char* name;
    ChatPulse pulse;
    std::vector<Pass> passes;
    // Full windows seen by the last pass, whether or not they held a moment.
    std::uint32_t windows;
    double ratio;  // after the last pass
};

TEST_F(ChatDetectTest, WindowCases) {
    // Eight windows with median 5. The 0.9 quantile lies at rank 0.9 * 7 = 6.3, so it is 5 + 0.3 *
    // 35 = 15.5, and 15.5 / 5 gives the ratio 3.1.
    const std::vector<std::uint32_t> spike_last = {5, 5, 5, 5, 5, 5, 5, 40};
    auto run_of_three = repeated(40, 5);
    run_of_three[20] = 30;
    run_of_three[21] = 60;
    run_of_three[22] = 60;
    auto ramp = repeated(300, 0);  // 0, 0, 3, 3, 3, 3, 3 from second 120
    for (int s = 122; s <= 126; ++s) ramp[s] = 3;
    // Seconds 140 to 144 are still in the window from 120 to 150, so its count doubles to 30 while
    // the peak has two candidates.
    auto twins = ramp;  // a second stretch as busy later in the same window
    for (int s = 140; s <= 144; ++s) twins[s] = 3;
    // The first burst is near the start, where from and recommendedStart would be negative: 20 -
    // 45 and 20 - 30 both become 0.
    auto early_and_later = repeated(300, 0);
    for (int s = 20; s <= 24; ++s) early_and_later[s] = 3;
    for (int s = 100; s <= 104; ++s) early_and_later[s] = 3;
    // Half the windows hold 0 and half 9, so the median is 4.5, the 0.9 quantile 9 and the ratio
    // 2.
    std::vector<std::uint32_t> alternating;
    for (int w = 0; w < 40; ++w) alternating.push_back(w % 2 ? 9 : 0);

    // The times follow from peakAt: from is 45 s before it, to 45 s after it and recommendedStart
    // 30 s before it. For the peak at 210 that gives 165, 255 and 180. A busy last window may
    // still grow, so an unforced pass leaves it alone. Constant chat would give a ratio of 1, but
    // 1.15 is expected, the lowest of the cases that run.
    const WindowCase cases[] = {
        {"239.9 s is seven windows: nothing runs", pulse_of_windows(spike_last, 239.9), {{true, {}}}, 7, 0},
        {"240 s: the last window is taken only when forced",
         pulse_of_windows(spike_last),
         {{false, {}}, {true, {{210, 40, 210, 165, 255, 180}}}},
         8,
         3.1},
        {"the 40 in window 4: found once, unforced",
         pulse_of_windows({5, 5, 5, 40, 5, 5, 5, 5}),
         {{false, {{90, 40, 90, 45, 135, 60}}},
          {false, {{90, 40, 90, 45, 135, 60}}},
          {true, {{90, 40, 90, 45, 135, 60}}}},
         8,
         3.1},
        {"a run of 30, 60, 60 peaks in its first 60",
         pulse_of_windows(run_of_three),
         {{false, {{600, 60, 630, 585, 675, 600}}}},
         40,
         1.15},
        {"the busiest 5 s of the peak window",
         pulse_of_seconds(ramp, 300),
         {{false, {{120, 15, 122, 77, 167, 92}}}},
         10,
         1.15},
        {"of two equally busy stretches the earlier",
         pulse_of_seconds(twins, 300),
         {{false, {{120, 30, 122, 77, 167, 92}}}},
         10,
         1.15},
        {"peakAt 20 and 100",
         pulse_of_seconds(early_and_later, 300),
         {{false, {{0, 15, 20, 0, 65, 0}, {90, 15, 100, 55, 145, 70}}}},
         10,
         1.15},
        {"constant chat under 10 a window", pulse_of_windows(repeated(40, 9)), {{true, {}}}, 40, 1.15},
        {"spiky chat under 10 a window", pulse_of_windows(alternating), {{true, {}}}, 40, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share item "a". Both the cache and the file have to go, or a case would start
        // with the moments of the one before.
        forget_detected_moments(detect(), "a");
        fs::remove(moments_path("a"));
        std::vector<std::string> ids;
        for (const auto& pass : c.passes) {
            const auto moments = detect_over("a", c.pulse, pass.forced);
            ASSERT_EQ(moments.size(), pass.moments.size());
            for (std::size_t i = 0; i < moments.size(); ++i) {
                const auto& got = moments[i];
                const auto& want = pass.moments[i];
                EXPECT_EQ(got.t, want.t);
                EXPECT_EQ(got.value, want.value);
                EXPECT_EQ(got.peak_at, want.peak_at);
                EXPECT_EQ(got.from, want.from);
                EXPECT_EQ(got.to, want.to);
                EXPECT_EQ(got.recommended_start, want.recommended_start);
                EXPECT_FALSE(got.seen);
                // The first pass has no earlier ids to compare with; later passes must give the
                // same ids in the same order.
                if (i < ids.size()) {
                    EXPECT_EQ(got.id, ids[i]) << "a moment keeps its id";
                }
            }
            ids.clear();
            for (const auto& moment : moments) ids.push_back(moment.id);
        }
        // Even the case with too few windows leaves an entry, with its window count and a ratio of
        // 0.
        auto file = cached_moments(detect(), "a");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->windows, c.windows);
        EXPECT_NEAR(file->ratio, c.ratio, 1e-9);
        // The baseline is the median times the ratio, 5 * 3.1 = 15.5, so the window with 40 stands
        // above it and those with 5 do not.
        if (c.ratio == 3.1 && !file->moments.empty()) {
            EXPECT_NEAR(file->moments[0].baseline, 15.5, 1e-9);
        }
    }
    // A peak window beyond the per-second counts peaks at its start.
    EXPECT_EQ(busiest_stretch_start(std::vector<std::uint32_t>{1, 2}, 30), 30u);
}

TEST(Quantile, InterpolatesBetweenTheNearestRanks) {
    struct Case {
        std::vector<double> values;
        double p, expected;
    };
    // The rank is p * (n - 1). For 1, 2, 3, 4 and 0.9 it is 2.7, so the result lies 0.7 of the way
    // from 3 to 4. No values give 0, and a single value is the answer for any p.
    const Case cases[] = {
        {{}, 0.5, 0},
        {{7}, 0.9, 7},
        {{4, 1, 3, 2}, 0.5, 2.5},
        {{4, 1, 3, 2}, 0.9, 3.7},
        {{1, 1, 1, 8}, 0.9, 5.9},
    };
    // Each case is copied, so the table keeps its order. The same values must give the same result
    // from quantile, which takes them unsorted, and from sorted_quantile, which needs them in
    // order.
    for (auto c : cases) {
        EXPECT_NEAR(quantile(c.values, c.p), c.expected, 1e-12);
        std::vector<std::uint32_t> sorted(c.values.begin(), c.values.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_NEAR(sorted_quantile(sorted, c.p), c.expected, 1e-12);
    }
}

TEST_F(ChatDetectTest, AChannelSwitchedOffDetectsNothingUntilSwitchedOn) {
    // Written after SetUp and still obeyed, so the switches are not read when the states are
    // created.
    write_test_file(data_root() / kDetectStoreName, R"({"channels":{"desligado":false}})");
    write_test_file(folder("off") / "chat.jsonl", qv::testing::chat_lines(qv::testing::generated_chat()));
    EXPECT_EQ(call("get_chat_detect", {{"channel", "desligado"}}), false);
    EXPECT_EQ(call("get_chat_detect", {{"channel", "canal"}}), true);

    EXPECT_EQ(list("off"), Json::array());
    EXPECT_TRUE(pulses().queued.empty()) << "an item whose channel is off is not queued";
    // In WindowCases these counts give a moment for an item of canal, so here it is the switch
    // that stops even a forced pass.
    detect_chat_moments(harness.states, "off", pulse_of_windows({5, 5, 5, 40, 5, 5, 5, 5}), true);
    EXPECT_FALSE(fs::exists(moments_path("off")));
    EXPECT_FALSE(cached_moments(detect(), "off"));

    EXPECT_EQ(call("set_chat_detect", {{"channel", "desligado"}, {"enabled", true}}), nullptr);
    // On is the default, so switching on removes the entry instead of storing true.
    EXPECT_EQ(read_test_file(data_root() / kDetectStoreName), "{\n  \"channels\": {}\n}");
    // An item follows its first channel. "off" and "also" begin with desligado and are queued;
    // "second" lists it after outro and is not.
    EXPECT_EQ(std::vector<std::string>(pulses().queue.begin(), pulses().queue.end()),
              (std::vector<std::string>{"off", "also"}));
    // Null stands for a change that is not tied to one item. The earlier calls in this test have
    // sent nothing.
    EXPECT_EQ(moment_events(), std::vector<Json>{Json(nullptr)});
    while (chat_pulse::run_next_chat_pulse(harness.states)) {
    }
    EXPECT_EQ(list("off").size(), 1u);

    EXPECT_EQ(call("set_chat_detect", {{"channel", "canal"}, {"enabled", false}}), nullptr);
    EXPECT_EQ(call("get_chat_detect", {{"channel", "canal"}}), false);
    // The loop above emptied the queue, so anything in it now would come from this switch.
    EXPECT_TRUE(pulses().queue.empty()) << "switching off queues nothing";
    EXPECT_EQ(read_test_file(data_root() / kDetectStoreName),
              "{\n  \"channels\": {\n    \"canal\": false\n  }\n}");
    EXPECT_EQ(list("fix"), Json::array());
}

TEST_F(ChatDetectTest, UnseenMomentsMergeByFromAndCountsLeaveOutItemsWithout) {
    give_pulse("a", pulse_of_windows({5, 5, 5, 40, 5, 5, 5, 5}));               // from 45
    // Peaks at 30 and 150: 30 - 45 is cut to 0, and 150 - 45 is 105.
    give_pulse("b", pulse_of_windows({5, 40, 5, 5, 5, 40, 5, 5, 5, 5, 5, 5}));  // from 0 and 105
    give_pulse("none", pulse_of_windows(repeated(10, 5)));

    const Json unseen = call("list_unseen_detected_moments", {{"itemIds", {"a", "b", "none", "unknown"}}});
    ASSERT_EQ(unseen.size(), 3u);
    std::vector<std::pair<std::string, double>> order;
    for (const auto& entry : unseen) order.emplace_back(entry["itemId"], entry["from"]);
    // Sorted by from across the items, so the moment of "a" falls between the two of "b". "none"
    // and "unknown" add nothing and cause no error.
    EXPECT_EQ(order, (std::vector<std::pair<std::string, double>>{{"b", 0}, {"a", 45}, {"b", 105}}));
    std::vector<std::string> keys;
    for (const auto& [key, value] : unseen[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"itemId", "id", "t", "from", "to", "value", "peakAt",
                                              "recommendedStart", "baseline", "seen"}));

    // An item without moments is left out of the answer instead of appearing with zeros.
    EXPECT_EQ(count({"a", "b", "none"}),
              Json::parse(R"({"a":{"total":1,"unseen":1},"b":{"total":2,"unseen":2}})"));

    EXPECT_EQ(call("mark_detected_seen", {{"itemId", "b"}, {"momentIds", {unseen[0]["id"]}}}), nullptr);
    EXPECT_EQ(count({"b"}), Json::parse(R"({"b":{"total":2,"unseen":1}})"));
    const Json after = call("list_unseen_detected_moments", {{"itemIds", {"a", "b"}}});
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]["from"], 45.0);
    EXPECT_EQ(after[1]["from"], 105.0);
}

TEST_F(ChatDetectTest, SeenMarksAreSavedAnnouncedOnceAndSurviveARestart) {
    give_pulse("b", pulse_of_windows({5, 40, 5, 5, 5, 40, 5, 5, 5, 5, 5, 5}));
    const Json moments = list("b");
    ASSERT_EQ(moments.size(), 2u);
    (void)moment_events();
    const std::string first = moments[0]["id"];

    // The unknown id does not spoil the call: the known one is marked, and a single event goes
    // out.
    EXPECT_EQ(call("mark_detected_seen", {{"itemId", "b"}, {"momentIds", {first, "mom-unknown"}}}), nullptr);
    EXPECT_EQ(moment_events(), std::vector<Json>{Json("b")});
    auto stored = load_moments_file(folder("b")).file;
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->moments[0].seen);
    EXPECT_FALSE(stored->moments[1].seen);
    const std::string text = read_test_file(moments_path("b"));

    // Already seen, unknown, or of an unknown item: nothing changes and nothing is sent.
    for (const Json& payload : {Json{{"itemId", "b"}, {"momentIds", {first}}},
                                Json{{"itemId", "b"}, {"momentIds", {"mom-unknown"}}},
                                Json{{"itemId", "nobody"}, {"momentIds", {first}}}})
        EXPECT_EQ(call("mark_detected_seen", payload), nullptr);
    // A repeated mark must stay silent, or a listener that marks moments when told of a change
    // could go round in a circle.
    EXPECT_TRUE(moment_events().empty());
    EXPECT_EQ(read_test_file(moments_path("b")), text);

    qv::testing::CommandHarness restarted{all_rows()};
    // Stands in for the next start: new states with empty caches over the same data folder, so the
    // counts and marks below come from disk.
    start_states(restarted);
    EXPECT_EQ(restarted.call("count_detected_moments", {{"itemIds", {"b"}}}).value(),
              Json::parse(R"({"b":{"total":2,"unseen":1}})"));
    const Json listed = restarted.call("list_detected_moments", {{"itemId", "b"}}).value();
    EXPECT_EQ(listed[0]["id"], first);
    EXPECT_EQ(listed[0]["seen"], true);
}

TEST_F(ChatDetectTest, OverlappingDetectionsAndMarksLoseNothing) {
    const ChatPulse pulse = pulse_of_windows({5, 5, 5, 40, 5, 5, 5, 5});
    const auto first = detect_over("a", pulse, true);
    ASSERT_EQ(first.size(), 1u);
    // Cache and file both hold the moment just found. With either left, the threads would match it
    // instead of starting from nothing.
    forget_detected_moments(detect(), "a");
    fs::remove(moments_path("a"));
    // Eight forced detections from nothing, with a seen mark among them: one run, one id.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { detect_chat_moments(harness.states, "a", pulse, true); });
    for (auto& thread : threads) thread.join();
    auto moments = cached_moments(detect(), "a")->moments;
    ASSERT_EQ(moments.size(), 1u);
    // The joined threads must be removed, since joining them a second time would throw.
    threads.clear();
    // Detection rewrites the same file that the mark changes. A pass that read before the mark and
    // saved after it would undo it, so the checks below look for seen both on disk and in the
    // cache.
    threads.emplace_back([&] { mark_detected_seen(harness.states, "a", {moments[0].id}); });
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { detect_chat_moments(harness.states, "a", pulse, true); });
    for (auto& thread : threads) thread.join();
    auto stored = load_moments_file(folder("a")).file;
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->moments.size(), 1u);
    EXPECT_EQ(stored->moments[0].id, moments[0].id);
    EXPECT_TRUE(stored->moments[0].seen);
    EXPECT_TRUE(cached_moments(detect(), "a")->moments[0].seen);
}

TEST_F(ChatDetectTest, AppendsDetectOffTheMainThreadAndTheLastPassForgets) {
    // A recording being captured: the task does not take the run at the live end.
    {
        auto locked = harness.states.get<LibraryState>().lock_items();
        locked.list()[1] = item("a", {"canal"}, library::ItemStatus::Processing);
        ASSERT_TRUE(locked.save());
    }
    auto records = qv::testing::generated_chat();
    // Cuts the log at the first message from 650 s on. The window from 600 to 630 is then
    // complete, but the one after it is not.
    const auto half = std::find_if(records.begin(), records.end(),
                                   [](const Json& r) { return r["kind"] == "msg" && r["t"] >= 650.0; });
    write_test_file(folder("a") / "chat.jsonl", qv::testing::chat_lines({records.begin(), half}));
    chat_pulse::queue_chat_pulse(pulses(), "a");
    ASSERT_TRUE(chat_pulse::run_next_chat_pulse(harness.states));
    ASSERT_TRUE(cached_moments(detect(), "a"));
    // 21 full windows end at 630 s, so the hot window is the last one and its run is not closed
    // yet.
    EXPECT_EQ(cached_moments(detect(), "a")->windows, 21u);
    EXPECT_TRUE(cached_moments(detect(), "a")->moments.empty()) << "the hot run still reaches the end";
    EXPECT_TRUE(moment_events().empty());

    // Appends up to t 700 complete the window after the run: found on the pool.
    std::vector<Json> rest(half, records.end());
    std::vector<Json> until_700;
    for (const auto& r : rest)
        if (r["t"] < 700.0) until_700.push_back(r);
    ASSERT_TRUE(recording::chat::append_chat_file(harness.states, "a", until_700));
    // Detection runs on another thread, so the test has to wait. Each poll empties the event
    // queue, and the event that ends the wait is used up by it.
    ASSERT_TRUE(qv::testing::wait_until([&] { return !moment_events().empty(); }));
    auto cached = cached_moments(detect(), "a");
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->moments.size(), 1u);
    EXPECT_EQ(cached->moments[0].t, 600.0);

    // The recording's last pass: forced, saved, then both caches dropped.
    library::neighbour_calls().finish_chat_pulse = [this](const std::string& id) {
        // This order is needed: the last pass works on the cached moments and fills the cache
        // again, so forgetting first would leave an entry behind.
        chat_pulse::finish_chat_pulse(harness.states, id);
        library::forget_detected_moments(id);
    };
    library::finish_chat_pulse("a");
    EXPECT_FALSE(cached_moments(detect(), "a"));
    EXPECT_FALSE(chat_pulse::cached_chat_pulse(pulses(), "a"));
    auto stored = load_moments_file(folder("a")).file;
    ASSERT_TRUE(stored);
    // 23 windows end at 690 s, the last full one before the appended records stop at 700 s.
    EXPECT_EQ(stored->windows, 23u);
    ASSERT_EQ(stored->moments.size(), 1u);
    EXPECT_EQ(stored->moments[0].id, cached->moments[0].id);
}

TEST_F(ChatDetectTest, MomentFilesOfAnotherVersionAreReplacedAndDamagedOnesKeptAside) {
    const ChatPulse pulse = pulse_of_windows({5, 5, 5, 40, 5, 5, 5, 5});
    write_test_file(
        moments_path("a"),
        R"({"version":5,"windows":8,"ratio":2,"moments":[{"id":"mom-old","t":90,"from":45,"to":135,)"
        R"("value":40,"peakAt":90,"recommendedStart":60,"baseline":15.5,"seen":true}]})");
    // The old moment has the same times as the new one and would be matched if version 5 were
    // read. The new id and the cleared seen mark show that it was not.
    const auto found = detect_over("a", pulse, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].id, "mom-old");
    EXPECT_FALSE(found[0].seen);
    EXPECT_EQ(load_moments_file(folder("a")).file->moments[0].id, found[0].id);
    // A file of another version is intact, so it is replaced without a copy.
    EXPECT_TRUE(kept_aside(moments_path("a")).empty());

    // The second text is valid JSON of the current version, but its moment lacks all fields except
    // the id, which counts as damage too.
    for (const char* damaged : {"{oops", R"({"version":6,"moments":[{"id":"mom-x"}]})"}) {
        SCOPED_TRACE(damaged);
        forget_detected_moments(detect(), "b");
        // Copies of the round before would upset the count of one below.
        for (const auto& copy : kept_aside(moments_path("b"))) fs::remove(copy);
        write_test_file(moments_path("b"), damaged);
        EXPECT_EQ(load_moments_file(folder("b")).state, MomentsRead::Damaged);
        ASSERT_EQ(detect_over("b", pulse, false).size(), 1u);
        const auto copies = kept_aside(moments_path("b"));
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_test_file(copies[0]), damaged);
        EXPECT_EQ(load_moments_file(folder("b")).state, MomentsRead::Read);
    }

    // A folder gone meanwhile is not brought back.
    fs::remove_all(folder("fix"));
    MomentsFile file;
    // Creating the folder here would leave a stray one behind for an item that was deleted while
    // detection ran.
    save_moments_file(folder("fix"), file);
    EXPECT_FALSE(fs::exists(folder("fix")));
}

TEST_F(ChatDetectTest, ADamagedSwitchReadsAsOnAndIsKeptAside) {
    // The switch is a text and not a boolean, so the file counts as damaged and canal falls back
    // to on.
    write_test_file(data_root() / kDetectStoreName, R"({"channels":{"canal":"no"}})");
    EXPECT_EQ(call("get_chat_detect", {{"channel", "canal"}}), true);
    // The first save after the damage moves the old text aside and starts afresh, so canal does
    // not appear in the new file.
    EXPECT_EQ(call("set_chat_detect", {{"channel", "x"}, {"enabled", false}}), nullptr);
    const auto copies = kept_aside(data_root() / kDetectStoreName);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_test_file(copies[0]), R"({"channels":{"canal":"no"}})");
    EXPECT_EQ(read_test_file(data_root() / kDetectStoreName),
              "{\n  \"channels\": {\n    \"x\": false\n  }\n}");
}

TEST_F(ChatDetectTest, AnUnwritableDataRootRefusesTheSaveButTheSwitchHolds) {
    // The body runs in a child process whose error output is matched against the pattern, so the
    // read-only folder and the changed switch do not reach this process.
    EXPECT_EXIT(
        qv::testing::run_with_read_only_folder(
            data_root(),
            [&]() -> std::string {
                // The save fails, but the switch is off in memory from then on, and no event
                // announces it. The three parts of the text show this in turn: the error, false
                // and 0.
                auto set = harness.call("set_chat_detect", {{"channel", "canal"}, {"enabled", false}});
                auto now = harness.call("get_chat_detect", {{"channel", "canal"}});
                return (set ? "saved" : set.error_text()) + " | " + dump_compact(now.value()) + " | " +
                       std::to_string(moment_events().size());
            }),
        ::testing::ExitedWithCode(0),
        "^Erro ao salvar chat_detect.json: Read-only file system \\| false \\| 0$");
}

}  // namespace
}  // namespace qv::chat_detect
