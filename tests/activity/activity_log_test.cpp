/*
 * Exercises the activity log from its pure helpers up to its commands. Pruning and durations are
 * tested on plain values; the fixture tests run against a temporary data root and collect the
 * change events sent on the way. Those tests write or seal files, run the state through begin,
 * finish, load or clear, and then compare the list in memory with what is on disk. Start-up repair
 * gets the most cases, because there a wrong step would lose logs for good.
 */
#include "activity/activity_log.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "activity/commands.h"
#include "records/clock.h"
#include "settings/app_config.h"
#include "shell/events.h"
#include "support/temp_dir.h"

namespace qv::activity {
namespace {

// Every event made here shares the same item and title, so the tests tell events apart by id
// alone.
ActivityEvent finished(std::string id, std::int64_t started_at,
                       ActivityStatus status = ActivityStatus::Success) {
    ActivityEvent event;
    event.id = std::move(id);
    event.ref_item_id = "item";
    event.title = "t";
    event.status = status;
    event.started_at = started_at;
    return event;
}

std::vector<std::string> ids_of(const std::vector<ActivityEvent>& events) {
    std::vector<std::string> ids;
    for (const auto& e : events) ids.push_back(e.id);
    return ids;
}

TEST(Prune, AgeAndCountLimits) {
    const std::int64_t now = 10'000'000'000;
    // With a limit of one day, "exact" is precisely one day old and stays, while "old" is one
    // millisecond older and goes. "running" started at 0 and is far older, but a running event is
    // not pruned.
    std::vector<ActivityEvent> events = {finished("exact", now - kDayMs), finished("old", now - kDayMs - 1),
                                         finished("running", 0, ActivityStatus::Running)};
    EXPECT_EQ(prune_activity_with(events, 50, 1, now), std::vector<std::string>{"old"});
    EXPECT_EQ(ids_of(events), (std::vector<std::string>{"exact", "running"}));

    // No overflow with the largest age limit: nothing is old enough.
    std::vector<ActivityEvent> ancient = {finished("a", std::numeric_limits<std::int64_t>::min())};
    EXPECT_TRUE(prune_activity_with(ancient, 50, std::numeric_limits<std::uint64_t>::max(), now).empty());

    // The list is taken as newest first, so a limit of 2 keeps the front and drops "c" and "d".
    // The running event uses up one of the two places; otherwise "c" would have stayed as well.
    std::vector<ActivityEvent> many = {finished("new", now, ActivityStatus::Running), finished("b", now),
                                       finished("c", now), finished("d", now)};
    EXPECT_EQ(prune_activity_with(many, 2, 0, now), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(ids_of(many), (std::vector<std::string>{"new", "b"}));

    // A running event beyond the limit stays; maxEvents 0 counts as 1.
    std::vector<ActivityEvent> busy = {finished("x", now), finished("y", now),
                                       finished("r", now, ActivityStatus::Running)};
    EXPECT_EQ(prune_activity_with(busy, 0, 0, now), (std::vector<std::string>{"y"}));
    EXPECT_EQ(ids_of(busy), (std::vector<std::string>{"x", "r"}));
}

TEST(Durations, Saturate) {
    // An end before its start gives 0 instead of wrapping round. The widest span is exactly 2^64 -
    // 1, which just fits the unsigned result but would overflow a signed subtraction.
    EXPECT_EQ(duration_between(5, 3), 0u);
    EXPECT_EQ(
        duration_between(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
        std::numeric_limits<std::uint64_t>::max());
}

// The order of the members matters: the directory must exist before the variable points into it,
// and `emitted` must exist before the sink that fills it. The destructor body runs before any
// member is destroyed, so the sink holding `this` is replaced while `emitted` is still alive.
struct LogFixture : ::testing::Test {
    testing::TempDir dir;
    testing::ScopedEnv data{"XDG_DATA_HOME", dir.path().string()};
    std::filesystem::path root = dir / "QuorVantoSoftware";
    std::vector<Json> emitted;
    // Only the log's own change event is collected, so the counts in the tests are not disturbed
    // by other events.
    EventSink previous = set_event_sink([this](std::string name, Json payload) {
        if (std::string_view(name) == std::string_view(kActivityChangedEvent))
            emitted.push_back(std::move(payload));
    });
    ~LogFixture() override { set_event_sink(previous); }
};

TEST_F(LogFixture, BeginFinishSealsAndSaves) {
    ActivityState state;
    begin_activity(state, ActivityKind::Render, "item", "Meu render", "nvidia");
    begin_activity(state, ActivityKind::Render, "item", "Segundo", std::nullopt);
    ASSERT_EQ(state.events.size(), 2u);
    // Both events belong to "item". Finishing by item closes the newest running one, "Segundo" at
    // index 0, and leaves the older one for the next call.
    finish_activity(state, "item", ActivityStatus::Error, "Falhou",
                    {.log = "--password abc\n", .command = "ffmpeg", .speed = 1.5f});
    EXPECT_EQ(state.events[0].status, ActivityStatus::Error);
    EXPECT_EQ(state.events[0].title, "Segundo");
    EXPECT_TRUE(state.events[0].has_details);
    // The size is that of the log after redaction: 20 bytes for the hidden form, against 15 for
    // the text passed in.
    EXPECT_EQ(state.events[0].log_bytes, std::string("--password [oculto]\n").size());
    EXPECT_EQ(state.events[0].speed, 1.5f);
    EXPECT_EQ(state.events[1].status, ActivityStatus::Running);
    finish_activity(state, "item", ActivityStatus::Success, std::nullopt, {});
    EXPECT_EQ(state.events[1].status, ActivityStatus::Success);
    // Even empty details are sealed, so the event has details while its log counts 0 bytes.
    EXPECT_TRUE(state.events[1].has_details);
    EXPECT_EQ(state.events[1].log_bytes, 0u);
    // Two begins and two finishes, one event each.
    EXPECT_EQ(emitted.size(), 4u);

    finish_activity(state, "item", ActivityStatus::Success, std::nullopt, {});  // none running: nothing
    EXPECT_EQ(emitted.size(), 4u);

    // The keyword `struct` is needed because a function has the same name. The mask below drops
    // the file type bits and leaves the permissions.
    struct stat info {};
    ASSERT_EQ(::stat((root / "activity.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(std::filesystem::exists(root / "logs" / (state.events[0].id + ".bin")));

    // A second state has nothing in memory, so the ids it shows can only come from the saved file.
    ActivityState reread;
    reread.load_and_repair();
    EXPECT_EQ(ids_of(reread.events), ids_of(state.events));

    // Clearing empties the list on disk, removes the sealed logs and announces an empty array.
    ASSERT_TRUE(clear_activity_log(state));
    EXPECT_EQ(testing::read_test_file(root / "activity.json"), "[]");
    EXPECT_TRUE(std::filesystem::is_empty(root / "logs"));
    EXPECT_EQ(emitted.back(), Json::array());
}

TEST_F(LogFixture, StartUpRepairs) {
    // Three entries for three repairs: "run" was left running a second ago, "late" is running with
    // a start 100 seconds in the future, and "inline" is finished but still carries its log text
    // in the list.
    const std::int64_t now = records::now_epoch_ms();
    testing::write_test_file(root / "activity.json", Json::array({
                                                                     {{"id", "run"},
                                                                      {"kind", "download"},
                                                                      {"refItemId", "i"},
                                                                      {"title", "t"},
                                                                      {"status", "running"},
                                                                      {"startedAt", now - 1000}},
                                                                     {{"id", "late"},
                                                                      {"kind", "merge"},
                                                                      {"refItemId", "i"},
                                                                      {"title", "t"},
                                                                      {"status", "running"},
                                                                      {"startedAt", now + 100000}},
                                                                     {{"id", "inline"},
                                                                      {"kind", "upload"},
                                                                      {"refItemId", "i"},
                                                                      {"title", "t"},
                                                                      {"status", "error"},
                                                                      {"startedAt", now},
                                                                      {"reason", "r"},
                                                                      {"log", "abc"}},
                                                                 })
                                                         .dump());
    // No event has the id "stray", so its sealed log is to go. "c.tmp" does not end in ".bin" and
    // must be left alone.
    testing::write_test_file(root / "logs" / "stray.bin", "x");
    testing::write_test_file(root / "logs" / "c.tmp", "x");
    // In the older folder only the ".json" log is taken over; the text file beside it has to
    // survive.
    testing::write_test_file(root / "activity-logs" / "abc.json", "legacy");
    testing::write_test_file(root / "activity-logs" / "notes.txt", "n");
    ActivityState state;
    state.load_and_repair();
    ASSERT_EQ(state.events.size(), 3u);
    EXPECT_EQ(state.events[0].status, ActivityStatus::Cancelled);
    EXPECT_EQ(state.events[0].reason, kInterruptedReason);
    // A lower bound only, since time passes between taking `now` and the repair. The start in the
    // future gives 0 below.
    EXPECT_GE(*state.events[0].duration_ms, 1000u);
    EXPECT_EQ(state.events[1].duration_ms, 0u);
    EXPECT_EQ(state.events[2].status, ActivityStatus::Error);
    EXPECT_EQ(state.events[2].reason, "r");
    // The text "abc" has moved to a sealed file; the list keeps just the flag and its length, 3.
    EXPECT_FALSE(state.events[2].log);
    EXPECT_TRUE(state.events[2].has_details);
    EXPECT_EQ(state.events[2].log_bytes, 3u);
    // The quotes are part of the search, so a longer key that merely begins with log does not
    // match.
    EXPECT_EQ(testing::read_test_file(root / "activity.json").find("\"log\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root / "logs" / "inline.bin"));
    EXPECT_FALSE(std::filesystem::exists(root / "logs" / "stray.bin"));
    EXPECT_FALSE(std::filesystem::exists(root / "logs" / "abc.bin"));  // sealed, then no event has it
    EXPECT_TRUE(std::filesystem::exists(root / "logs" / "c.tmp"));
    EXPECT_FALSE(std::filesystem::exists(root / "activity-logs" / "abc.json"));
    EXPECT_TRUE(std::filesystem::exists(root / "activity-logs" / "notes.txt"));
}

TEST_F(LogFixture, ALegacyLogThatCannotBeSealedStays) {
    testing::write_test_file(root / "activity-logs" / "abc.json", "legacy");
    // Not UTF-8: it too goes only once its sealed copy is written.
    testing::write_test_file(root / "activity-logs" / "latin.json", "legado \xE9 antigo");
    // A regular file with this name keeps the folder from being created, so no sealed copy can be
    // written and both sources must stay byte for byte.
    testing::write_test_file(root / "logs", "a file where the sealed logs' folder belongs");
    ActivityState state;
    state.load_and_repair();
    EXPECT_EQ(testing::read_test_file(root / "activity-logs" / "abc.json"), "legacy");
    EXPECT_EQ(testing::read_test_file(root / "activity-logs" / "latin.json"), "legado \xE9 antigo");
}

TEST_F(LogFixture, RefusedEntryRefusesTheFile) {
    // The entry has no "title", unlike the ones accepted in StartUpRepairs. One such entry makes
    // the whole list unreadable, and the load ends with no events.
    testing::write_test_file(
        root / "activity.json",
        R"([{"id":"a","kind":"render","refItemId":"i","status":"success","startedAt":1}])");
    testing::write_test_file(root / "logs" / "a.bin", "x");
    ActivityState state;
    state.load_and_repair();
    EXPECT_TRUE(state.events.empty());
    // With an empty list every sealed log looks like a stray, so the clean-up must not run after a
    // failed read.
    EXPECT_TRUE(std::filesystem::exists(root / "logs" / "a.bin"));  // kept with the damaged list
}

TEST_F(LogFixture, Commands) {
    ManagedStates states;
    ActivityState& state = states.emplace<ActivityState>();
    CommandContext context{states, "main"};
    const auto rows = activity_commands();
    // Finds a command by name and runs it as a call from the interface would. An unknown name also
    // comes back as an error, so the refusals below mean something only because the same names
    // succeed later.
    auto run = [&](std::string_view name, Json payload) {
        for (const auto& row : rows)
            if (row.name == name) {
                Invocation call;
                call.name = std::string(name);
                call.payload = payload;
                return row.run(context, call);
            }
        return Result<Json>(error("no row"));
    };
    // Refused for its status alone: "Success" with a capital is not a known value. The end before
    // the start is accepted and gives a duration of 0.
    Json automation = {
        {"refItemId", "i"}, {"title", "Auto"}, {"startedAt", 10}, {"endedAt", 5}, {"status", "Success"}};
    EXPECT_FALSE(run("record_automation_activity", automation));
    EXPECT_TRUE(state.events.empty());
    automation["status"] = "success";
    ASSERT_TRUE(run("record_automation_activity", automation));
    ASSERT_EQ(state.events.size(), 1u);
    EXPECT_EQ(state.events[0].duration_ms, 0u);
    EXPECT_TRUE(state.events[0].has_details);

    EXPECT_FALSE(run("set_activity_settings", {{"maxEvents", -1}, {"maxAgeDays", 0}}));
    // The event started 10 ms after the epoch, so it survives only if the huge age limit is
    // handled without overflow. A maxEvents of 0 is stored as 1, which leaves room for that one
    // event.
    ASSERT_TRUE(run("set_activity_settings",
                    {{"maxEvents", 0}, {"maxAgeDays", std::numeric_limits<std::uint64_t>::max()}}));
    EXPECT_EQ(settings::load_app_config().activity_max_events, 1u);
    EXPECT_EQ(state.events.size(), 1u);
    auto log = run("get_activity_log", Json::object());
    ASSERT_TRUE(log);
    EXPECT_EQ((*log)[0]["kind"], "automation");
    EXPECT_EQ((*log)[0]["encoder"], nullptr);
}

}  // namespace
}  // namespace qv::activity
