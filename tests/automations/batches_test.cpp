/*
 * Drives the batch commands through the bridge and compares three views of the list: the getter's
 * answer, the JSON file and the change event. Tests that need existing data write the file first
 * and then call start(), which loads it and repairs interrupted batches. An upsert replaces by id
 * or adds at the front, and then trims finished batches beyond fifty. Refused input must leave the
 * file, the events and the list as they were.
 */
#include "automations/store_fixture.h"
#include "records/clock.h"

namespace qv::automations {
namespace {

constexpr const char* kStore = "automation_batches.json";
constexpr const char* kChanged = "automation-batches://changed";

// Builds a batch with the values the bridge insists on; folderId, seam, overrides, endedAt, reason
// and the merged ids are absent unless given in extra.
Json batch(const std::string& id, const std::string& status, Json extra = Json::object()) {
    Json out{{"id", id},
             {"profileId", "prof"},
             {"profileName", "Perfil"},
             {"targetId", "alvo"},
             {"targetTitle", "Live"},
             {"title", "Juntos"},
             {"memberIds", Json::array({"m1", "m2"})},
             {"status", status},
             {"createdAt", 10}};
    // Assigning by key lets extra replace a default as well as add to it: {"title", nullptr} turns
    // the title "Juntos" into null.
    for (auto& [key, value] : extra.items()) out[key] = value;
    return out;
}

// Gives "id:status" in list order, so one comparison covers membership, order and state.
std::vector<std::string> summary(const Json& batches) {
    std::vector<std::string> out;
    for (const auto& b : batches)
        out.push_back(b.at("id").get<std::string>() + ":" + b.at("status").get<std::string>());
    return out;
}

using BatchesTest = StoresTest;

TEST_F(BatchesTest, AbsentKeysAreLeftOutAndTimesWrittenAsNull) {
    // Null folderId, seam and mergedId and an empty mergedIds disappear from the file, while
    // endedAt and reason are written as null even though they were not sent. Absent overrides
    // become an empty object.
    ASSERT_TRUE(call("upsert_automation_batch", Json{{"batch", batch("b1", "waiting",
                                                                     {{"folderId", nullptr},
                                                                      {"seam", nullptr},
                                                                      {"mergedId", nullptr},
                                                                      {"mergedIds", Json::object()}})}}));
    EXPECT_EQ(file(kStore), R"([
  {
    "id": "b1",
    "profileId": "prof",
    "profileName": "Perfil",
    "targetId": "alvo",
    "targetTitle": "Live",
    "title": "Juntos",
    "memberIds": [
      "m1",
      "m2"
    ],
    "overrides": {},
    "status": "waiting",
    "createdAt": 10,
    "endedAt": null,
    "reason": null
  }
])");
    // One upsert gives one event, and it carries the whole list, not just the changed batch.
    ASSERT_EQ(events(kChanged).size(), 1u);
    EXPECT_EQ(events(kChanged)[0], Json::parse(file(kStore)));
    EXPECT_EQ(*call("get_automation_batches"), events(kChanged)[0]);
}

TEST_F(BatchesTest, FreeValuesAreKeptAsGivenAndAReplacementDropsWhatItLeavesOut) {
    const Json seam = Json::parse(R"({"kind": "fade", "duration": 0.5, "custom": {"x": [1, "a"]}})");
    const Json overrides = Json::parse(R"({"review": {"title": "T"}, "n": 3})");
    ASSERT_TRUE(
        call("upsert_automation_batch", Json{{"batch", batch("b", "merging",
                                                             {{"folderId", "f"},
                                                              {"seam", seam},
                                                              {"overrides", overrides},
                                                              {"mergedId", "j"},
                                                              {"mergedIds", {{"p1", "j1"}, {"p2", "j2"}}},
                                                              {"endedAt", 5}})}}));
    // Copies the element, so it can be inspected without holding on to the answer.
    auto stored = call("get_automation_batches")->at(0);
    EXPECT_EQ(stored.at("seam"), seam);
    EXPECT_EQ(stored.at("overrides"), overrides);
    EXPECT_EQ(stored.at("mergedIds"), Json::parse(R"({"p1": "j1", "p2": "j2"})"));
    EXPECT_EQ(stored.at("folderId"), "f");

    // Seam and every other key present in the written order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored.items()) keys.push_back(key);
    // The order is not alphabetical, so this also relies on Json keeping its keys in insertion
    // order.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "profileId", "profileName", "targetId", "targetTitle",
                                              "title", "memberIds", "folderId", "seam", "overrides", "status",
                                              "createdAt", "endedAt", "reason", "mergedId", "mergedIds"}));

    // Same id with fewer keys: nothing is merged from the stored batch, so endedAt falls from 5
    // back to null and overrides becomes empty.
    ASSERT_TRUE(call("upsert_automation_batch", Json{{"batch", batch("b", "merging")}}));
    stored = call("get_automation_batches")->at(0);
    for (const char* gone : {"mergedIds", "mergedId", "seam", "folderId"})
        EXPECT_FALSE(stored.contains(gone)) << gone;
    EXPECT_EQ(stored.at("endedAt"), Json(nullptr));
    EXPECT_EQ(stored.at("overrides"), Json::object());

    // A batch given as an array of its values.
    ASSERT_TRUE(call_text("upsert_automation_batch",
                          R"({"batch": ["a", "p", "P", "t", "T", "J", [], null, null, {}, "done", 1]})"));
    // The twelve values follow the written key order, from id "a" to createdAt 1; the four keys
    // after createdAt may be missing. A new id goes in front of "b".
    EXPECT_EQ(summary(*call("get_automation_batches")), (std::vector<std::string>{"a:done", "b:merging"}));
}

TEST_F(BatchesTest, UnreadableBatchesAreRefusedByTheBridge) {
    ASSERT_TRUE(call("upsert_automation_batch", Json{{"batch", batch("kept", "waiting")}}));
    // Baselines taken after one good batch, so that any effect of the refused calls shows up as a
    // difference.
    const std::string stored = file(kStore);
    const auto announced = event_count();
    const std::string cmd = "upsert_automation_batch";
    struct Row {
        Json batch;
        std::string reason;
    };
    // Each row spoils a single value of a valid batch, which ties the reason to that value. Null
    // is refused for maps, lists and the title, although folderId, seam and mergedId accept it.
    const std::vector<Row> rows = {
        {batch("x", "waiting", {{"mergedIds", nullptr}}), "invalid type: null, expected a map"},
        {batch("x", "waiting", {{"mergedIds", {{"p", 5}}}}), "invalid type: integer `5`, expected a string"},
        {batch("x", "waiting", {{"memberIds", nullptr}}), "invalid type: null, expected a sequence"},
        {batch("x", "waiting", {{"memberIds", {1}}}), "invalid type: integer `1`, expected a string"},
        {batch("x", "waiting", {{"overrides", nullptr}}), "invalid type: null, expected a map"},
        {batch("x", "waiting", {{"createdAt", 10.5}}), "invalid type: floating point `10.5`, expected i64"},
        {batch("x", "cancelled"),
         "unknown variant `cancelled`, expected one of `waiting`, `merging`, `done`, `error`"},
        {batch("x", "waiting", {{"title", nullptr}}), "invalid type: null, expected a string"},
    };
    for (const auto& row : rows) {
        auto answer = call(cmd, Json{{"batch", row.batch}});
        ASSERT_FALSE(answer) << row.batch.dump();
        EXPECT_EQ(answer.error_text(), bridge_refusal("batch", cmd, row.reason)) << row.batch.dump();
    }
    EXPECT_EQ(file(kStore), stored);
    EXPECT_EQ(event_count(), announced);
    EXPECT_EQ(summary(*call("get_automation_batches")), std::vector<std::string>{"kept:waiting"});
}

TEST_F(BatchesTest, HistoryCapKeepsFiftyFinishedAndEveryUnfinishedBatch) {
    Json list = Json::array();
    for (int i = 0; i < 60; ++i) {
        // Per six indexes: one waiting, one merging, two done and two error. Sixty batches
        // therefore give 20 unfinished and 40 finished.
        const char* status = i % 6 == 0 ? "waiting" : i % 6 == 1 ? "merging" : i % 2 ? "error" : "done";
        // The mergedId matters for the merging ones: without it start() would turn them into
        // errors and upset the counts.
        list.push_back(batch("b" + std::to_string(i), status, {{"mergedId", "j"}}));
    }
    list.push_back(batch("w-last", "waiting"));
    int finished = 0;
    // Adds 1 for each finished batch, since the comparison converts to 0 or 1; the result here is
    // 40, so the next loop adds ten.
    for (const auto& b : list) finished += b.at("status") == "done" || b.at("status") == "error";
    // Top the finished ones up to exactly 50.
    for (int i = 0; finished < 50; ++i, ++finished)
        list.push_back(batch("extra" + std::to_string(i), "done"));
    list.push_back(batch("m-last", "merging", {{"mergedId", "j"}}));
    write(kStore, list);
    start();
    // The list holds 72 batches, 50 of them finished, so loading has nothing to cut.
    ASSERT_EQ(call("get_automation_batches")->size(), list.size());

    ASSERT_TRUE(call("upsert_automation_batch", Json{{"batch", batch("new", "error")}}));
    auto capped = *call("get_automation_batches");
    // "new" makes 51 finished batches, so one has to go and the size returns to 72. The 22
    // unfinished ones do not count towards the cap.
    ASSERT_EQ(capped.size(), list.size());
    EXPECT_EQ(capped.front().at("id"), "new");
    EXPECT_EQ(capped.back().at("id"), "m-last");
    // Index 70, "extra9"; "m-last" behind it is unfinished and so is passed over.
    const std::string dropped = list[list.size() - 2].at("id");  // the finished batch nearest the end
    for (const auto& b : capped) EXPECT_NE(b.at("id"), dropped);

    // Finishing the unfinished batch at the end in place drops another finished batch, not it.
    ASSERT_TRUE(call("upsert_automation_batch", Json{{"batch", batch("m-last", "done")}}));
    // "m-last" is now the finished batch nearest the end, but the batch just upserted is spared,
    // so "extra8" goes and 71 remain.
    capped = *call("get_automation_batches");
    EXPECT_EQ(summary(capped).back(), "m-last:done");
    EXPECT_EQ(capped.size(), list.size() - 1);
}

TEST_F(BatchesTest, ClearKeepsUnfinishedBatchesAndAlwaysWrites) {
    ASSERT_TRUE(call("clear_automation_batches"));
    // There was no file and nothing to remove, yet the clear still creates the file and announces
    // the empty list.
    EXPECT_EQ(file(kStore), "[]");
    EXPECT_EQ(events(kChanged).back(), Json::array());

    write(kStore, Json::array({batch("a", "waiting"), batch("b", "done"),
                               batch("c", "merging", {{"mergedId", "j"}}), batch("d", "error")}));
    start();
    auto cleared = call("clear_automation_batches");
    ASSERT_TRUE(cleared);
    EXPECT_EQ(*cleared, Json(nullptr));
    EXPECT_EQ(summary(*call("get_automation_batches")), (std::vector<std::string>{"a:waiting", "c:merging"}));
    EXPECT_EQ(Json::parse(file(kStore)), *call("get_automation_batches"));
}

TEST_F(BatchesTest, StartUpFailsOnlyMergingBatchesThatNameNoJoinedItem) {
    // Taken on both sides of start(), so the end time set by the repair can be bounded without
    // knowing it exactly.
    const std::int64_t before = records::now_epoch_ms();
    // "lost" has an empty mergedIds and no mergedId, so it fails and its old reason is
    // overwritten. "named" and "single" each have one of the two and stay merging. "bad" has a
    // number as a merged id and is left out of the list.
    write(kStore, Json::array({batch("lost", "merging", {{"reason", "velho"}, {"mergedIds", Json::object()}}),
                               batch("named", "merging", {{"mergedIds", {{"p", "j1"}}}}),
                               batch("single", "merging", {{"mergedId", "j"}}), batch("w", "waiting"),
                               batch("bad", "waiting", {{"mergedIds", {{"p", 1}}}})}));
    start();
    const std::int64_t after = records::now_epoch_ms();
    auto list = *call("get_automation_batches");
    EXPECT_EQ(summary(list),
              (std::vector<std::string>{"lost:error", "named:merging", "single:merging", "w:waiting"}));
    EXPECT_EQ(list[0].at("reason"), "Interrompido (app fechado)");
    const std::int64_t ended = list[0].at("endedAt");
    EXPECT_GE(ended, before);
    EXPECT_LE(ended, after);
    EXPECT_EQ(list[1].at("endedAt"), Json(nullptr));
    EXPECT_EQ(Json::parse(file(kStore)), list) << "the repair is saved";
    EXPECT_EQ(kept_aside(kStore).size(), 1u) << "the file with the unreadable batch is kept aside";
    // The repair is silent: the list has to be fetched, as no event announces it.
    EXPECT_EQ(event_count(), 0u);

    // Nothing to repair: the file is not written.
    const std::string text = dump_compact(Json::array({batch("w", "waiting")}));
    // Compact text differs from the indented layout that a save produces, so even a rewrite with
    // equal content would be noticed.
    write(kStore, text);
    start();
    EXPECT_EQ(file(kStore), text);
}

}  // namespace
}  // namespace qv::automations
