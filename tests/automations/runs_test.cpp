/*
 * Exercises the commands that upsert, cancel, clear and list automation runs, plus the repair made
 * when the store loads its file. A run is unfinished while pending, running or waitingReview, and
 * finished once success, error or cancelled. That split decides which runs the history cap and the
 * clear command may drop, and whether a late upsert or a cancel still changes a run. New runs go
 * to the front, so the cap trims from the end. Tests call start() to load a file again.
 */
#include "automations/store_fixture.h"
#include "records/clock.h"

namespace qv::automations {
namespace {

constexpr const char* kStore = "automation_runs.json";
constexpr const char* kChanged = "automation-runs://changed";

// A readable run without steps, endedAt, reason or overrides. Entries in extra are applied last,
// so they replace a base value such as createdAt or add a key.
Json run(const std::string& id, const std::string& status, Json extra = Json::object()) {
    Json out{{"id", id},         {"profileId", "prof"},  {"profileName", "Perfil"}, {"context", "download"},
             {"itemId", "item"}, {"itemTitle", "Vídeo"}, {"trigger", "end"},        {"status", status},
             {"createdAt", 1000}};
    for (auto& [key, value] : extra.items()) out[key] = value;
    return out;
}

// A step that has started but has no endedAt, so a test can tell whether a command filled it in.
// The fixed 5 and r show whether the other values were left alone.
Json step(const std::string& card, const std::string& status) {
    return Json{{"cardId", card}, {"kind", "render"}, {"status", status}, {"startedAt", 5}, {"reason", "r"}};
}

// "id:status" for every run of a list.
std::vector<std::string> summary(const Json& runs) {
    std::vector<std::string> out;
    for (const auto& r : runs)
        out.push_back(r.at("id").get<std::string>() + ":" + r.at("status").get<std::string>());
    return out;
}

std::vector<std::string> ids(const Json& runs) {
    std::vector<std::string> out;
    for (const auto& r : runs) out.push_back(r.at("id"));
    return out;
}

// Runs "f0" … "f{n-1}", all finished.
Json finished_runs(int n, const std::string& prefix = "f") {
    // Index 0 is at the front, and the highest index is the first the cap reaches. Success and
    // error alternate because both count as finished.
    Json list = Json::array();
    for (int i = 0; i < n; ++i) list.push_back(run(prefix + std::to_string(i), i % 2 ? "error" : "success"));
    return list;
}

using RunsTest = StoresTest;

TEST_F(RunsTest, FirstUpsertWritesOneRunWithItsNullsAndLeavesOutAbsentKeys) {
    // Empty optional fields are written in two ways: endedAt and reason as null, while batchId and
    // half are left out even though the input gives them as null. Steps and overrides appear as
    // empty containers.
    auto answer = call("upsert_automation_run",
                       Json{{"run", run("r1", "running", {{"batchId", nullptr}, {"half", nullptr}})}});
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(*answer, Json(nullptr));
    EXPECT_EQ(file(kStore), R"([
  {
    "id": "r1",
    "profileId": "prof",
    "profileName": "Perfil",
    "context": "download",
    "itemId": "item",
    "itemTitle": "Vídeo",
    "trigger": "end",
    "status": "running",
    "steps": [],
    "createdAt": 1000,
    "endedAt": null,
    "reason": null,
    "overrides": {}
  }
])");
    auto announced = events(kChanged);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], Json::parse(file(kStore)));
    EXPECT_EQ(*call("get_automation_runs"), announced[0]);

    // In a batch: both keys written after overrides; steps in their key order.
    ASSERT_TRUE(call("upsert_automation_run",
                     Json{{"run", run("r1", "running",
                                      {{"batchId", "b1"},
                                       {"half", "cut"},
                                       {"overrides", {{"z", 1}, {"a", {{"deep", true}}}}},
                                       {"steps", Json::array({Json{{"reason", nullptr},
                                                                   {"status", "pending"},
                                                                   {"kind", "render"},
                                                                   {"cardId", "c1"}}})}})}}));
    EXPECT_EQ(
        dump_compact(call("get_automation_runs")->at(0)),
        R"({"id":"r1","profileId":"prof","profileName":"Perfil","context":"download","itemId":"item",)"
        R"("itemTitle":"Vídeo","trigger":"end","status":"running","steps":[{"cardId":"c1","kind":"render",)"
        R"("status":"pending","startedAt":null,"endedAt":null,"reason":null}],"createdAt":1000,)"
        R"("endedAt":null,"reason":null,"overrides":{"z":1,"a":{"deep":true}},"batchId":"b1","half":"cut"})");
}

TEST_F(RunsTest, UpsertReplacesWholeInPlaceAndInsertsNewRunsFirst) {
    ASSERT_TRUE(call("upsert_automation_run", Json{{"run", run("a", "pending")}}));
    // Fills steps, overrides and reason, so that the later upsert of b, which has none of them,
    // shows replacement and not merging: they return to their defaults, and even createdAt becomes
    // 7.
    ASSERT_TRUE(
        call("upsert_automation_run", Json{{"run", run("b", "running",
                                                       {{"steps", Json::array({step("c1", "running")})},
                                                        {"overrides", {{"k", "v"}}},
                                                        {"reason", "x"}})}}));
    ASSERT_TRUE(call("upsert_automation_run", Json{{"run", run("c", "pending")}}));
    ASSERT_TRUE(call("upsert_automation_run", Json{{"run", run("b", "waitingReview", {{"createdAt", 7}})}}));
    auto list = *call("get_automation_runs");
    EXPECT_EQ(summary(list), (std::vector<std::string>{"c:pending", "b:waitingReview", "a:pending"}));
    EXPECT_EQ(list[1].at("steps"), Json::array());
    EXPECT_EQ(list[1].at("overrides"), Json::object());
    EXPECT_EQ(list[1].at("reason"), Json(nullptr));
    EXPECT_EQ(list[1].at("createdAt"), 7);

    // A run given as an array of its values in field order.
    ASSERT_TRUE(call_text("upsert_automation_run",
                          R"({"run": ["d", "p", "P", "upload", "i", "T", "end", "pending", [], 99]})"));
    EXPECT_EQ(call("get_automation_runs")->at(0).at("createdAt"), 99);
}

TEST_F(RunsTest, HistoryCapWalksFromTheEndAndStepsOverUnfinishedRuns) {
    // These runs must be loaded by the first command, as no start() comes between. The new run
    // makes 201 finished, one over the cap, so a single run goes from the end.
    write(kStore, finished_runs(200));
    ASSERT_TRUE(call("upsert_automation_run", Json{{"run", run("new", "success")}}));
    auto list = *call("get_automation_runs");
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(list.front().at("id"), "new");
    EXPECT_EQ(list.back().at("id"), "f198") << "f199, nearest the end, went";
    EXPECT_EQ(Json::parse(file(kStore)).size(), 200u);

    // 150 unfinished among 200 finished: one finished run goes, the unfinished ones never.
    Json mixed = Json::array();
    // Of every seven indexes the first three are unfinished: 350 / 7 = 50 groups, so 150
    // unfinished and 200 finished. Index 349 has remainder 6, which makes f349 the last finished
    // run.
    for (int i = 0; i < 350; ++i)
        mixed.push_back(i % 7 < 3 ? run("u" + std::to_string(i), i % 2 ? "pending" : "waitingReview")
                                  : run("f" + std::to_string(i), "error"));
    int unfinished = 0;
    for (const auto& r : mixed) unfinished += r.at("status") != "error";
    ASSERT_EQ(unfinished, 150);
    mixed.push_back(run("u-last", "pending"));  // behind every finished run
    write(kStore, mixed);
    start();
    // A cancelled run counts as finished, so this is number 201. Walking back, the cap passes
    // u-last without counting it and drops f349; the total stays at 351.
    ASSERT_TRUE(call("upsert_automation_run", Json{{"run", run("new", "cancelled")}}));
    list = *call("get_automation_runs");
    ASSERT_EQ(list.size(), mixed.size());  // one in, one out
    int finished = 0;
    for (const auto& r : list) finished += r.at("status") == "error" || r.at("status") == "cancelled";
    EXPECT_EQ(finished, 200);
    EXPECT_EQ(list.back().at("id"), "u-last");
    std::string last_finished;
    for (const auto& r : mixed)
        if (r.at("status") == "error") last_finished = r.at("id");
    for (const auto& r : list) EXPECT_NE(r.at("id"), last_finished);
}

TEST_F(RunsTest, TheRunJustFinishedIsNotTheOneTheCapDrops) {
    Json list = finished_runs(200);
    // The upsert below makes this the 201st finished run and the one nearest the end, where the
    // cap would take it first. The cap must pass over the run being saved and drop f199, leaving
    // f0 to f198 and then last at index 199.
    list.push_back(run("last", "waitingReview"));
    write(kStore, list);
    ASSERT_TRUE(call("upsert_automation_run", Json{{"run", run("last", "success", {{"endedAt", 2000}})}}));
    auto stored = *call("get_automation_runs");
    ASSERT_EQ(stored.size(), 200u);
    EXPECT_EQ(stored.back().at("id"), "last");
    EXPECT_EQ(stored.back().at("status"), "success");
    EXPECT_EQ(stored[198].at("id"), "f198") << "the finished run before it went instead";
}

TEST_F(RunsTest, CapAppliesOnlyToUpserts) {
    Json list = finished_runs(250);
    // The list is already over the cap. Cancelling p makes 251 finished and still drops nothing;
    // clear then removes p with the rest, because it is no longer unfinished.
    list.insert(list.begin(), run("p", "pending"));
    write(kStore, list);
    start();
    ASSERT_EQ(call("get_automation_runs")->size(), 251u) << "loading keeps all of them";
    ASSERT_TRUE(call("cancel_automation_run", Json{{"id", "p"}}));
    ASSERT_TRUE(call("clear_automation_runs"));
    EXPECT_EQ(call("get_automation_runs")->size(), 0u);

    write(kStore, list);
    start();
    ASSERT_TRUE(call("cancel_automation_run", Json{{"id", "p"}}));
    EXPECT_EQ(call("get_automation_runs")->size(), 251u);
    // A pending run sets off the cap, though it does not count towards it. Of the 251 finished
    // runs 51 go, f249 down to f199, leaving n, p and f0 to f198: 1 + 1 + 199 = 201.
    ASSERT_TRUE(call("upsert_automation_run", Json{{"run", run("n", "pending")}}));
    auto capped = *call("get_automation_runs");
    ASSERT_EQ(capped.size(), 201u);
    EXPECT_EQ(summary(capped)[0], "n:pending");
    EXPECT_EQ(summary(capped)[1], "p:cancelled");
    EXPECT_EQ(capped.back().at("id"), "f198");
}

TEST_F(RunsTest, RepeatedIdsInTheFileActOnTheFirst) {
    // Loading does not remove duplicates. Titles tell the two d runs apart, since both commands
    // below must find the first and leave the second untouched.
    write(kStore, Json::array({run("d", "pending", {{"itemTitle", "primeiro"}}), run("x", "pending"),
                               run("d", "pending", {{"itemTitle", "segundo"}})}));
    start();
    ASSERT_TRUE(
        call("upsert_automation_run", Json{{"run", run("d", "waitingReview", {{"itemTitle", "novo"}})}}));
    auto list = *call("get_automation_runs");
    EXPECT_EQ(list[0].at("itemTitle"), "novo");
    EXPECT_EQ(list[2].at("itemTitle"), "segundo");
    ASSERT_TRUE(call("cancel_automation_run", Json{{"id", "d"}}));
    list = *call("get_automation_runs");
    EXPECT_EQ(summary(list), (std::vector<std::string>{"d:cancelled", "x:pending", "d:pending"}));
}

TEST_F(RunsTest, CancelSkipsOpenStepsAndLeavesFinishedRunsAlone) {
    // The open steps, running and pending, should become skipped, and the closed ones stay as they
    // are. The run's earlier reason is there to be overwritten.
    write(kStore, Json::array({run("w", "waitingReview",
                                   {{"reason", "antes"},
                                    {"steps", Json::array({step("s1", "success"), step("s2", "running"),
                                                           step("s3", "pending"), step("s4", "error")})}}),
                               run("done", "success")}));
    start();
    auto unknown = call("cancel_automation_run", Json{{"id", "nada"}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error_text(), "Execução não encontrada");
    EXPECT_EQ(event_count(), 0u);

    const std::int64_t before = records::now_epoch_ms();
    auto cancelled = call("cancel_automation_run", Json{{"id", "w"}});
    const std::int64_t after = records::now_epoch_ms();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, Json(nullptr));
    auto w = call("get_automation_runs")->at(0);
    EXPECT_EQ(w.at("status"), "cancelled");
    EXPECT_EQ(w.at("reason"), "Cancelada");
    const std::int64_t ended = w.at("endedAt");
    EXPECT_GE(ended, before);
    EXPECT_LE(ended, after);
    const auto& steps = w.at("steps");
    EXPECT_EQ(steps[0].at("status"), "success");
    EXPECT_EQ(steps[0].at("endedAt"), Json(nullptr));
    // The open steps get exactly the run's own end time. Their start time and reason are kept; the
    // cancel reason goes on the run alone.
    for (int i : {1, 2}) {
        EXPECT_EQ(steps[i].at("status"), "skipped");
        EXPECT_EQ(steps[i].at("endedAt"), ended);
        EXPECT_EQ(steps[i].at("startedAt"), 5);
        EXPECT_EQ(steps[i].at("reason"), "r");
    }
    EXPECT_EQ(steps[3].at("status"), "error");
    EXPECT_EQ(steps[3].at("endedAt"), Json(nullptr));
    ASSERT_EQ(events(kChanged).size(), 1u);
    EXPECT_EQ(events(kChanged)[0], Json::parse(file(kStore)));

    // A finished run: no save, no event, null.
    write(kStore, "[\"written by hand\"]");
    auto again = call("cancel_automation_run", Json{{"id", "done"}});
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, Json(nullptr));
    ASSERT_TRUE(call("cancel_automation_run", Json{{"id", "w"}}));
    EXPECT_EQ(file(kStore), "[\"written by hand\"]");
    EXPECT_EQ(events(kChanged).size(), 1u);
}

TEST_F(RunsTest, ClearKeepsUnfinishedRunsInOrderAndAlwaysWrites) {
    ASSERT_TRUE(call("clear_automation_runs"));
    EXPECT_EQ(file(kStore), "[]");
    ASSERT_EQ(events(kChanged).size(), 1u);
    EXPECT_EQ(events(kChanged)[0], Json::array());

    // Running is the one status not listed here, because start() would turn such a run into a
    // cancelled one before the clear.
    write(kStore, Json::array({run("a", "pending"), run("b", "success"), run("c", "waitingReview"),
                               run("d", "error"), run("e", "cancelled")}));
    start();
    ASSERT_TRUE(call("clear_automation_runs"));
    EXPECT_EQ(summary(*call("get_automation_runs")),
              (std::vector<std::string>{"a:pending", "c:waitingReview"}));
    EXPECT_EQ(summary(Json::parse(file(kStore))), (std::vector<std::string>{"a:pending", "c:waitingReview"}));
}

TEST_F(RunsTest, AFinishedRunIsNotRevivedByALateUpsert) {
    ASSERT_TRUE(call("upsert_automation_run",
                     Json{{"run", run("r", "running", {{"steps", Json::array({step("s", "running")})}})}}));
    ASSERT_TRUE(call("cancel_automation_run", Json{{"id", "r"}}));
    const std::string cancelled = file(kStore);
    const auto announced = events(kChanged).size();

    // A progress report that arrives after the cancel. It is answered with null like an accepted
    // upsert, but the stored run wins: its step stays skipped and the file keeps its content. The
    // event still goes out.
    auto late = call("upsert_automation_run",
                     Json{{"run", run("r", "running", {{"steps", Json::array({step("s", "success")})}})}});
    ASSERT_TRUE(late);
    EXPECT_EQ(*late, Json(nullptr));
    auto r = call("get_automation_runs")->at(0);
    EXPECT_EQ(r.at("status"), "cancelled");
    EXPECT_EQ(r.at("steps")[0].at("status"), "skipped");
    EXPECT_EQ(file(kStore), cancelled);
    ASSERT_EQ(events(kChanged).size(), announced + 1) << "the windows get the run as it stands";
    EXPECT_EQ(events(kChanged).back().at(0).at("status"), "cancelled");

    // Finishing it another way is still taken.
    ASSERT_TRUE(call("upsert_automation_run", Json{{"run", run("r", "error", {{"reason", "falhou"}})}}));
    EXPECT_EQ(summary(*call("get_automation_runs")), std::vector<std::string>{"r:error"});
}

TEST_F(RunsTest, UnreadableRunsAreRefusedByTheBridge) {
    ASSERT_TRUE(call("upsert_automation_run", Json{{"run", run("kept", "pending")}}));
    const std::string stored = file(kStore);
    const auto announced = event_count();
    const std::string cmd = "upsert_automation_run";
    struct Row {
        Json run;
        std::string reason;
    };
    Json missing_created = run("x", "pending");
    missing_created.erase("createdAt");
    // Times must be JSON integers: 1e3 is a whole number but written as a float, so it is refused,
    // and 9223372036854775808 is 2^63, one more than a signed 64-bit value holds. Overrides and
    // steps may be left out but not given as null. Runs and steps have separate status sets:
    // cancelled fits a run but not a step, skipped the reverse. The eight-value array ends at
    // status, short of the required createdAt.
    const std::vector<Row> rows = {
        {run("x", "pending", {{"createdAt", 1.5}}), "invalid type: floating point `1.5`, expected i64"},
        {run("x", "pending", {{"createdAt", 1e3}}), "invalid type: floating point `1000.0`, expected i64"},
        {run("x", "pending", {{"createdAt", "1000"}}), "invalid type: string \"1000\", expected i64"},
        {run("x", "pending", {{"createdAt", 9223372036854775808ull}}),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {missing_created, "missing field `createdAt`"},
        {run("x", "pending", {{"endedAt", 2.5}}), "invalid type: floating point `2.5`, expected i64"},
        {run("x", "pending", {{"overrides", nullptr}}), "invalid type: null, expected a map"},
        {run("x", "pending", {{"overrides", Json::array()}}), "invalid type: sequence, expected a map"},
        {run("x", "pending", {{"steps", nullptr}}), "invalid type: null, expected a sequence"},
        {run("x", "pending", {{"profileName", nullptr}}), "invalid type: null, expected a string"},
        {run("x", "done"),
         "unknown variant `done`, expected one of `pending`, `running`, `waitingReview`, `success`, `error`, "
         "`cancelled`"},
        {run("x", "pending", {{"steps", Json::array({step("s", "cancelled")})}}),
         "unknown variant `cancelled`, expected one of `pending`, `running`, `success`, `error`, `skipped`"},
        {run("x", "pending",
             {{"steps", Json::array({Json{
                            {"cardId", "s"}, {"kind", "k"}, {"status", "running"}, {"startedAt", 0.5}}})}}),
         "invalid type: floating point `0.5`, expected i64"},
        {Json::parse(R"(["x", "p", "P", "c", "i", "T", "end", "pending"])"),
         "invalid length 8, expected struct AutomationRun with 15 elements"},
    };
    for (const auto& row : rows) {
        auto answer = call(cmd, Json{{"run", row.run}});
        ASSERT_FALSE(answer) << row.run.dump();
        EXPECT_EQ(answer.error_text(), bridge_refusal("run", cmd, row.reason)) << row.run.dump();
    }
    auto no_run = call(cmd, Json::object());
    EXPECT_EQ(no_run.error_text(),
              bridge_refusal("run", cmd, "command upsert_automation_run missing required key run"));
    auto bad_id = call("cancel_automation_run", Json{{"id", nullptr}});
    EXPECT_EQ(bad_id.error_text(),
              bridge_refusal("id", "cancel_automation_run", "invalid type: null, expected a string"));
    EXPECT_EQ(file(kStore), stored);
    EXPECT_EQ(event_count(), announced);
    EXPECT_EQ(ids(*call("get_automation_runs")), std::vector<std::string>{"kept"});
}

TEST_F(RunsTest, StartUpCancelsRunningRunsOnly) {
    const std::int64_t before = records::now_epoch_ms();
    // Only a needs repair. Run b has a running step but is itself waiting for review, so neither
    // it nor its step is touched.
    write(kStore, Json::array({run("a", "running",
                                   {{"reason", "velho"},
                                    {"steps", Json::array({step("s1", "success"), step("s2", "running"),
                                                           step("s3", "pending")})}}),
                               run("b", "waitingReview", {{"steps", Json::array({step("s", "running")})}}),
                               run("c", "pending")}));
    start();
    // Read before the first command, so the repair has to happen inside start() and not later,
    // when the list is asked for.
    const std::int64_t after = records::now_epoch_ms();
    auto list = *call("get_automation_runs");
    EXPECT_EQ(summary(list), (std::vector<std::string>{"a:cancelled", "b:waitingReview", "c:pending"}));
    EXPECT_EQ(list[0].at("reason"), "Interrompida (app fechado)");
    const std::int64_t ended = list[0].at("endedAt");
    EXPECT_GE(ended, before);
    EXPECT_LE(ended, after);
    const auto& steps = list[0].at("steps");
    // The repair differs from a cancel: the running step becomes error with its own reason, and
    // the pending step stays pending instead of being skipped.
    EXPECT_EQ(steps[0].at("status"), "success");
    EXPECT_EQ(steps[1].at("status"), "error");
    EXPECT_EQ(steps[1].at("reason"), "Interrompido (app fechado)");
    EXPECT_EQ(steps[1].at("endedAt"), ended);
    EXPECT_EQ(steps[2].at("status"), "pending");
    EXPECT_EQ(steps[2].at("endedAt"), Json(nullptr));
    EXPECT_EQ(list[1].at("steps")[0].at("status"), "running");
    EXPECT_EQ(Json::parse(file(kStore)), list) << "the repair is saved";
    EXPECT_EQ(event_count(), 0u) << "no window exists at start-up";
}

TEST_F(RunsTest, StartUpSkipsUnreadableRunsAndWritesOnlyForARepair) {
    Json no_created = run("b", "success");
    no_created.erase("createdAt");
    // The store writes its files indented, so finding this compact text afterwards shows that
    // nothing was saved. Skipping b does not cause a save, and no run here is running.
    const std::string text = dump_compact(Json::array({run("a", "pending"), no_created, run("c", "error")}));
    write(kStore, text);
    start();
    EXPECT_EQ(ids(*call("get_automation_runs")), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(file(kStore), text);

    // A lone object is not accepted as a list, so the running run inside is ignored, not repaired.
    write(kStore, dump_pretty(run("solo", "running")));
    start();
    EXPECT_EQ(*call("get_automation_runs"), Json::array());
    // The first save in this test, and so the first time a file is set aside.
    ASSERT_TRUE(call("upsert_automation_run", Json{{"run", run("n", "pending")}}));
    EXPECT_EQ(ids(Json::parse(file(kStore))), std::vector<std::string>{"n"});
    ASSERT_EQ(kept_aside(kStore).size(), 1u) << "the object the file held is kept aside";
}

}  // namespace
}  // namespace qv::automations
