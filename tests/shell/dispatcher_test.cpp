/*
 * Feeds the dispatcher small sets of rows with lambda bodies and checks which calls are refused,
 * how arguments are decoded, on which thread a body runs and in what order. A call goes in as an
 * Invocation with a Reply; the reply fills a promise and the test waits on its future, so one path
 * serves bodies on the calling thread and on the pool. Pooled calls run one after another until a
 * body gives up its turn early. The last test leaves the dispatcher aside and compares the
 * registered rows with the table of command names.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "app/command_rows.h"
#include "runtime/ordered_lane.h"
#include "shell/dispatcher.h"

namespace qv {
namespace {

// Filled from the payload through the member pointers given to arg(). Neither field is optional,
// so a missing or null `path` is refused, and `bytes` takes an array of whole numbers that fit a
// byte: 256 and 1.5 are both refused.
struct PathArgs {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// Being std::optional, these fields stay empty for a missing member and for an explicit null
// alike, and the call goes ahead.
struct OptionalArgs {
    std::optional<std::string> sourcePath;
    std::optional<std::string> title;
    std::optional<std::int64_t> cutStart;
    std::optional<std::int64_t> cutEnd;
    std::optional<std::string> automationId;
};

// A dispatcher over test rows that reuse real table names; each row records whether its body ran.
class DispatcherTest : public ::testing::Test {
  protected:
    DispatcherTest()
        : dispatcher(states,
                     {
                         command("get_app_version", CommandKind::Sync,
                                 [this](CommandContext&) -> Result<Json> {
                                     ++body_runs;
                                     return Json("1.31.2");
                                 }),
                         command<PathArgs>(
                             "save_file_bytes", CommandKind::Sync,
                             [this](CommandContext&, const PathArgs& a) -> Result<Json> {
                                 ++body_runs;
                                 // Answers the number of decoded bytes, so a test can see that the
                                 // array arrived whole.
                                 return Json{{"path", a.path}, {"count", a.bytes.size()}};
                             },
                             arg("path", &PathArgs::path), arg("bytes", &PathArgs::bytes)),
                         command<OptionalArgs>(
                             "start_upload", CommandKind::Async,
                             [this](CommandContext&, const OptionalArgs& a) -> Result<Json> {
                                 ++body_runs;
                                 // Empty optionals are answered as null, which lets two answers be
                                 // compared directly.
                                 return Json{{"title", a.title ? Json(*a.title) : Json(nullptr)},
                                             {"cutStart", a.cutStart ? Json(*a.cutStart) : Json(nullptr)}};
                             },
                             arg("sourcePath", &OptionalArgs::sourcePath), arg("title", &OptionalArgs::title),
                             arg("cutStart", &OptionalArgs::cutStart), arg("cutEnd", &OptionalArgs::cutEnd),
                             arg("automationId", &OptionalArgs::automationId)),
                     }) {}

    // Makes a call and blocks until it is answered. The reply refers to the promise on this stack
    // frame, so the frame has to stay until the answer is in; waiting on the future sees to that.
    // An empty payload stands for a call that carried raw bytes instead of JSON.
    Result<Json> call(const std::string& name, std::optional<Json> payload) {
        std::promise<Result<Json>> answered;
        auto future = answered.get_future();
        Invocation invocation{name, std::move(payload), "main",
                              Reply([&](Result<Json> r) { answered.set_value(std::move(r)); })};
        // A false return stands for an unknown name: the not-found text is built here and the
        // future is left alone, as waiting for an answer that never comes would block the test.
        if (!dispatcher.handle_invoke(std::move(invocation))) return error(command_not_found_text(name));
        return future.get();
    }

    // The order of these members matters. The dispatcher is given `states`, and its row bodies
    // count in `body_runs`, so both are built before it and destroyed after it.
    ManagedStates states;
    std::atomic<int> body_runs{0};
    Dispatcher dispatcher;
};

TEST_F(DispatcherTest, Refusals) {
    struct Row {
        const char* name;
        const char* payload;  // nullptr: a raw bytes payload
        const char* expected_error;
    };
    // Names must match exactly: a missing letter, upper case or a trailing space is not found, and
    // the text repeats the name as sent. Arguments are decoded in the order they were declared,
    // and the first bad one is reported. So `{}` complains about `path` and not `bytes`, and a
    // `path` of 5 is refused for its type although `bytes` is missing too.
    const Row rows[] = {
        {"get_app_versio", "{}", "Command get_app_versio not found"},
        {"GET_APP_VERSION", "{}", "Command GET_APP_VERSION not found"},
        {"get_app_version ", "{}", "Command get_app_version  not found"},
        {"save_file_bytes", "{}",
         "invalid args `path` for command `save_file_bytes`: command save_file_bytes missing required key "
         "path"},
        {"save_file_bytes", R"({"bytes":[1]})",
         "invalid args `path` for command `save_file_bytes`: command save_file_bytes missing required key "
         "path"},
        {"save_file_bytes", R"({"path":null,"bytes":[1]})",
         "invalid args `path` for command `save_file_bytes`: invalid type: null, expected a string"},
        {"save_file_bytes", R"({"path":"/x","bytes":[256]})",
         "invalid args `bytes` for command `save_file_bytes`: invalid value: integer `256`, expected u8"},
        {"save_file_bytes", R"({"path":"/x","bytes":[1.5]})",
         "invalid args `bytes` for command `save_file_bytes`: invalid type: floating point `1.5`, expected "
         "u8"},
        {"save_file_bytes", R"({"path":5})",
         "invalid args `path` for command `save_file_bytes`: invalid type: integer `5`, expected a string"},
        {"save_file_bytes", nullptr,
         "invalid args `path` for command `save_file_bytes`: command save_file_bytes expected a value for "
         "key path "
         "but the IPC call used a bytes payload"},
    };
    for (const auto& row : rows) {
        std::optional<Json> payload;
        // Skipped for the nullptr row, which leaves the optional empty and so makes the raw bytes
        // call.
        if (row.payload) payload = Json::parse(row.payload);
        auto answer = call(row.name, payload);
        ASSERT_FALSE(answer) << row.name << " " << (row.payload ? row.payload : "bytes");
        EXPECT_EQ(answer.error_text(), row.expected_error);
    }
    // Checked once after the loop, so the count covers the whole set of rows.
    EXPECT_EQ(body_runs, 0) << "no refused call may run its body";
}

TEST_F(DispatcherTest, ExtraMembersAreIgnoredAndOptionalNullIsAbsent) {
    auto version = call("get_app_version", Json{{"unexpected", 1}});
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, Json("1.31.2"));

    auto saved = call("save_file_bytes", Json{{"path", "/tmp/x"}, {"bytes", {1, 2, 3}}, {"extra", true}});
    ASSERT_TRUE(saved);
    // Three bytes were decoded and the unknown member `extra` did not get in the way.
    EXPECT_EQ(saved->at("count"), 3);

    // A null and an absent `cutStart` must lead to the same answer, so the two answers are
    // compared with each other.
    auto with_null = call("start_upload", Json{{"cutStart", nullptr}});
    auto left_out = call("start_upload", Json::object());
    ASSERT_TRUE(with_null);
    ASSERT_TRUE(left_out);
    EXPECT_EQ(*with_null, *left_out);
}

TEST_F(DispatcherTest, AsyncCallsRunConcurrently) {
    // Futures from std::async wait for their thread when destroyed, so even a failed assertion
    // below does not leave a call running against a fixture that is gone.
    std::vector<std::future<Result<Json>>> answers;
    for (int i = 0; i < 8; ++i)
        answers.push_back(std::async(std::launch::async, [this, i] {
            // The title carries the caller's number, so an answer delivered to the wrong call
            // shows as a wrong title.
            return call("start_upload", Json{{"title", std::to_string(i)}});
        }));
    for (int i = 0; i < 8; ++i) {
        auto answer = answers[i].get();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->at("title"), std::to_string(i));
    }
}

// A row of the table's Sync kind placed on the pool, whose body reads the call's payload.
CommandDef pooled(std::string_view name, std::function<Result<Json>(const Json&)> body) {
    // The body gets the payload without a check that there is one, so calls to such a row must
    // carry JSON. post_call meets this by taking a Json and not an optional.
    return CommandDef{name,
                      CommandKind::Sync,
                      {},
                      [body](CommandContext&, const Invocation& call) { return body(*call.payload); }}
        .on_pool();
}

// Calls without waiting; each answer lands in its future.
std::future<Result<Json>> post_call(Dispatcher& dispatcher, std::string name, Json payload) {
    // The promise is shared with the reply because this function returns before the answer
    // arrives; a promise on its stack would be gone by then.
    auto answered = std::make_shared<std::promise<Result<Json>>>();
    auto future = answered->get_future();
    Invocation invocation{std::move(name), std::move(payload), "main",
                          Reply([answered](Result<Json> r) { answered->set_value(std::move(r)); })};
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function with a
    // result does not allow.
    EXPECT_TRUE(dispatcher.handle_invoke(std::move(invocation)));
    return future;
}

TEST(PooledRows, RunOffTheCallingThreadAndAnswerValuesAndErrors) {
    // The bodies run on different threads and append to one vector, hence the lock. These locals
    // come before the dispatcher, so they outlive the rows that refer to them.
    std::mutex mutex;
    std::vector<std::thread::id> ran_on;
    auto note_thread = [&] {
        std::lock_guard lock(mutex);
        ran_on.push_back(std::this_thread::get_id());
    };
    ManagedStates states;
    Dispatcher dispatcher(states, {
                                      command("get_app_version", CommandKind::Sync,
                                              [&](CommandContext&) -> Result<Json> {
                                                  note_thread();
                                                  return Json("1.31.2");
                                              }),
                                      pooled("get_library",
                                             [&](const Json&) -> Result<Json> {
                                                 note_thread();
                                                 return Json::array({1, 2});
                                             }),
                                      pooled("get_storage_stats",
                                             [&](const Json&) -> Result<Json> {
                                                 note_thread();
                                                 return error("Erro ao salvar library: disco cheio");
                                             }),
                                  });
    // Each call is waited for before the next is posted, so the entries of `ran_on` stand in the
    // order of the calls: get_library, get_storage_stats, get_app_version.
    auto value = post_call(dispatcher, "get_library", Json::object()).get();
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Json::array({1, 2}));
    auto failure = post_call(dispatcher, "get_storage_stats", Json::object()).get();
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error_text(), "Erro ao salvar library: disco cheio");
    ASSERT_TRUE(post_call(dispatcher, "get_app_version", Json::object()).get());

    // No lock is needed any more, as the three answers are in and each body noted its thread
    // before answering.
    ASSERT_EQ(ran_on.size(), 3u);
    EXPECT_NE(ran_on[0], std::this_thread::get_id()) << "a pooled row runs on the worker pool";
    EXPECT_NE(ran_on[1], std::this_thread::get_id());
    EXPECT_EQ(ran_on[2], std::this_thread::get_id()) << "an unmarked Sync row stays on the calling thread";
}

TEST(PooledRows, TakeTheirTurnsInCallOrder) {
    // Holds call 0 inside its body until the other seven are posted. If posting ran the body on
    // the calling thread, the test would hang here, since that same thread opens the gate further
    // down.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::mutex mutex;
    std::vector<int> order;
    ManagedStates states;
    Dispatcher dispatcher(states, {pooled("get_library", [&](const Json& payload) -> Result<Json> {
                              const int n = payload.at("n").get<int>();
                              if (n == 0) opened.wait();  // the first call holds its turn a while
                              // Taken after the wait on purpose. A call that ran out of turn could
                              // then append its number ahead of 0 and be caught; with the lock
                              // taken first it would be held back and the mistake hidden.
                              std::lock_guard lock(mutex);
                              order.push_back(n);
                              return Json(n);
                          })});
    std::vector<std::future<Result<Json>>> answers;
    for (int n = 0; n < 8; ++n) answers.push_back(post_call(dispatcher, "get_library", Json{{"n", n}}));
    gate.set_value();
    for (int n = 0; n < 8; ++n) EXPECT_EQ(*answers[n].get(), Json(n));
    // The answers alone would match in any order; this list is what proves the turns.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(PooledRows, AnEndedTurnLetsTheNextCallRunMeanwhile) {
    std::promise<void> second_ran;
    auto second = second_ran.get_future();
    ManagedStates states;
    // Call 0 gives up its turn and then waits for call 1, which can start only because the turn
    // has ended. Were the turn still held, call 1 would queue behind call 0, the wait would run
    // out and call 0 would answer false.
    Dispatcher dispatcher(states, {pooled("get_library", [&](const Json& payload) -> Result<Json> {
                              if (payload.at("n").get<int>() == 1) {
                                  // Tells the waiting first call that the second one is running.
                                  second_ran.set_value();
                                  return Json(1);
                              }
                              runtime::end_turn();  // as a save does once its change is handed over
                              runtime::end_turn();  // a second end changes nothing
                              // Only a bound against a hang: the second call runs while this one waits.
                              const bool met =
                                  second.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
                              return Json(met);
                          })});
    auto first = post_call(dispatcher, "get_library", Json{{"n", 0}});
    auto next = post_call(dispatcher, "get_library", Json{{"n", 1}});
    EXPECT_EQ(*first.get(), Json(true));
    EXPECT_EQ(*next.get(), Json(1));
}

TEST(CommandTable, NamesKindsAndRegisteredRows) {
    const auto& table = command_names();
    std::set<std::string_view> names;
    int sync = 0, async = 0, task = 0;
    for (const auto& entry : table) {
        // insert() reports false in `second` for a name already in the set, which is how
        // duplicates are found.
        EXPECT_TRUE(names.insert(entry.name).second) << "duplicate " << entry.name;
        EXPECT_GE(entry.name.size(), 9u) << entry.name;
        EXPECT_LE(entry.name.size(), 28u) << entry.name;
        // A true comparison adds 1, so each entry raises the counter of its kind.
        sync += entry.kind == CommandKind::Sync;
        async += entry.kind == CommandKind::Async;
        task += entry.kind == CommandKind::Task;
    }
    // The three counts below add up to this: 147 sync, 89 async and 2 task make 238. Moving a
    // command from sync to async lowers one count, raises the other and leaves the total, so a new
    // or dropped command has to be entered here as well.
    EXPECT_EQ(table.size(), 238u);
    // The two chat reads, stage_editor_file, attach_editor_captions, attach_editor_chat,
    // read_automations_file, set_cookies_from_path, save_asset, update_asset_file, save_overlay and
    // save_region_video run on the worker pool: a long chat file, a whole staged or uploaded file or a
    // file the user names takes longer than a frame.
    EXPECT_EQ(sync, 158 - 2 - 3 - 2 - 2 - 1 - 1);
    EXPECT_EQ(async, 78 + 2 + 3 + 2 + 2 + 1 + 1);
    EXPECT_EQ(task, 2);
    // Hides the helper function of the same name for the rest of this test.
    std::set<std::string_view> pooled;
    for (const auto& row : all_command_rows()) {
        // An empty text means that the row agrees with the table; otherwise the text appears in
        // the failure message.
        EXPECT_EQ(check_row_against_table(row), "") << row.name;
        if (row.placement == Placement::Pool) pooled.insert(row.name);
    }
    // Sync in the table, yet each saves a whole store, reads every library item or looks one up under
    // the list's lock, so it runs on the worker pool.
    const std::set<std::string_view> expected_pooled = {
        "set_recording_channels",  "set_co_extract_targets", "set_item_automation",
        "add_recording_marker",    "add_recording_clip_log", "remove_recording_marker",
        "update_recording_marker", "reveal_library_item",    "get_library",
        "list_folder_strays",      "create_folder",          "get_folder_info",
        "copy_library_file",       "get_storage_stats",      "set_content_path",
        "get_caption_recipe",      "append_chat_records",    "set_chat_detect",
        "mark_detected_seen",      "mark_moments_seen",
    };
    // Comparing whole sets catches both a row newly put on the pool and one taken off it.
    EXPECT_EQ(pooled, expected_pooled);
}

}  // namespace
}  // namespace qv
