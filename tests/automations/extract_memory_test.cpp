/*
 * Covers the memory of extraction answers, a list with one entry per item that is changed through
 * bridge commands or by direct library calls. Setting an entry stamps it with the current time,
 * replaces the item's old entry, sorts newest first and cuts the list to eighty. Loading at
 * start() keeps the file's order and length and drops what it cannot read. Changes are checked in
 * the getter's answer, in the file and in the event.
 */
#include "automations/extract_memory.h"
#include "automations/store_fixture.h"
#include "library/neighbours.h"
#include "records/clock.h"

namespace qv::automations {
namespace {

constexpr const char* kStore = "extract_memory.json";
constexpr const char* kChanged = "extract-memory://changed";

// A valid entry with one target and its answer. The stamp given here counts when the entry is
// loaded from a file; set_extract_memory replaces it.
Json entry(const std::string& item, std::int64_t updated_at, Json extra = Json::object()) {
    Json out{{"itemId", item},
             {"targets", Json::array({"t1"})},
             {"answers", {{"t1", {{"title", "x"}}}}},
             {"updatedAt", updated_at}};
    for (auto& [key, value] : extra.items()) out[key] = value;
    return out;
}

// Lists the item ids in stored order, enough to check sorting and removal.
std::vector<std::string> items(const Json& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.at("itemId"));
    return out;
}

// "e0" … "e{n-1}", stamped `newest`, `newest - 1`, …
Json entries(int n, std::int64_t newest) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) list.push_back(entry("e" + std::to_string(i), newest - i));
    return list;
}

using ExtractMemoryTest = StoresTest;

TEST_F(ExtractMemoryTest, TheStampIsTheTimeOfTheCall) {
    // One stamp lies far in the past and one far in the future; both must give way to the clock,
    // or an entry could choose its own place in the order.
    for (std::int64_t given : {std::int64_t{0}, std::int64_t{9'000'000'000'000'000}}) {
        const std::int64_t before = records::now_epoch_ms();
        auto answer = call("set_extract_memory", Json{{"memory", entry("A", given)}});
        const std::int64_t after = records::now_epoch_ms();
        ASSERT_TRUE(answer) << answer.error_text();
        EXPECT_EQ(*answer, Json(nullptr));
        auto list = *call("get_extract_memory");
        // The second round sets the same item again, so the list still has one entry.
        ASSERT_EQ(list.size(), 1u);
        const std::int64_t stamp = list[0].at("updatedAt");
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
    }
    EXPECT_EQ(events(kChanged).back(), Json::parse(file(kStore)));
}

TEST_F(ExtractMemoryTest, FileLayoutLeavesOutEmptyOptionalTexts) {
    ASSERT_TRUE(
        call_text("set_extract_memory", R"({"memory": {"itemId": "A", "profileId": null, "mode": "join",
        "answers": {"z": 1, "b": {"k": [true]}}, "updatedAt": 0, "unknown": 1}})"));
    // The input has no targets, a null profileId and an unknown key: the first is written as an
    // empty list, the other two are left out. Inside answers "z" stays before "b", as it was sent.
    auto list = *call("get_extract_memory");
    // The sent 0 is replaced on arrival, so the real stamp is read back and placed into the
    // expected text.
    const std::int64_t stamp = list[0].at("updatedAt");
    EXPECT_EQ(file(kStore), R"([
  {
    "itemId": "A",
    "targets": [],
    "mode": "join",
    "answers": {
      "z": 1,
      "b": {
        "k": [
          true
        ]
      }
    },
    "updatedAt": )" + std::to_string(stamp) +
                                R"(
  }
])");
    // Exactly seven values in field order.
    ASSERT_TRUE(call_text("set_extract_memory", R"({"memory": ["B", ["A"], "p", null, "all", {}, 5]})"));
    // The fifth value lands in grouping, and the null before it is accepted. "B" is at index 0
    // because it has the newest stamp.
    EXPECT_EQ(call("get_extract_memory")->at(0).at("grouping"), "all");
}

TEST_F(ExtractMemoryTest, SettingAnItemAgainReplacesItsEntryWholeAndMovesItFirst) {
    write(kStore, Json::array({entry("A", 3000), entry("B", 2000, {{"mode", "join"}}), entry("C", 1000)}));
    start();
    // Sends nothing but the id and a stamp, so any target, answer or mode found afterwards would
    // have leaked from the old entry.
    ASSERT_TRUE(call("set_extract_memory", Json{{"memory", Json{{"itemId", "B"}, {"updatedAt", 1}}}}));
    auto list = *call("get_extract_memory");
    EXPECT_EQ(items(list), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(list[0].at("targets"), Json::array());
    EXPECT_EQ(list[0].at("answers"), Json::object());
    EXPECT_FALSE(list[0].contains("mode"));
    // The neighbours keep their own stamps; only "B" is given a new one.
    EXPECT_EQ(list[1], entry("A", 3000));
}

TEST_F(ExtractMemoryTest, EightyAreKeptAndTheOldestGoes) {
    // Stamps run from 5000 for "e0" down to 4921 for "e79". The new entry makes 81, so "e79" is
    // cut and "e78" becomes the last.
    write(kStore, entries(80, 5000));
    start();
    ASSERT_TRUE(call("set_extract_memory", Json{{"memory", entry("new", 0)}}));
    auto list = *call("get_extract_memory");
    ASSERT_EQ(list.size(), 80u);
    EXPECT_EQ(list.front().at("itemId"), "new");
    EXPECT_EQ(list.back().at("itemId"), "e78");
    EXPECT_EQ(Json::parse(file(kStore)).size(), 80u);

    // A hundred load as they are; the next change sorts and cuts them.
    Json hundred = Json::array();
    for (int i = 0; i < 100; ++i) hundred.push_back(entry("h" + std::to_string(i), i));  // oldest first
    write(kStore, hundred);
    start();
    EXPECT_EQ(*call("get_extract_memory"), hundred);
    ASSERT_TRUE(call("set_extract_memory", Json{{"memory", entry("h50", 0)}}));
    list = *call("get_extract_memory");
    ASSERT_EQ(list.size(), 80u);
    // "h50" gets the current time and leads. The other 99 sort from "h99" down, skipping 50, and
    // 79 of them fit: "h99" to "h51" is 49 entries, "h49" to "h20" is 30.
    EXPECT_EQ(list[0].at("itemId"), "h50");
    EXPECT_EQ(list[1].at("itemId"), "h99");
    EXPECT_EQ(list[79].at("itemId"), "h20");
}

TEST_F(ExtractMemoryTest, TheEntryJustSetIsKeptWhenTheClockWentBack) {
    // An hour ahead, so the stored stamps, from future + 100 down to future + 21, are later than
    // the one the call will set.
    const std::int64_t future = records::now_epoch_ms() + 3'600'000;
    write(kStore, entries(80, future + 100));
    start();
    ASSERT_TRUE(call("set_extract_memory", Json{{"memory", entry("now", 0)}}));
    auto list = *call("get_extract_memory");
    ASSERT_EQ(list.size(), 80u);
    EXPECT_EQ(list[78].at("itemId"), "e78");
    // By stamp alone the new entry would be the 81st and fall off; "e79" is dropped in its place,
    // otherwise the call would succeed and store nothing.
    EXPECT_EQ(list[79].at("itemId"), "now") << "behind every later stamp, but kept";
    EXPECT_EQ(Json::parse(file(kStore)), list);
    EXPECT_EQ(events(kChanged).back(), list);
}

TEST_F(ExtractMemoryTest, UnreadableEntriesAreRefusedByTheBridge) {
    ASSERT_TRUE(call("set_extract_memory", Json{{"memory", entry("kept", 0)}}));
    const std::string stored = file(kStore);
    const auto announced = event_count();
    const std::string cmd = "set_extract_memory";
    // updatedAt has no default: it must be sent although the stored stamp comes from the clock.
    Json no_stamp = entry("x", 0);
    no_stamp.erase("updatedAt");
    struct Row {
        Json memory;
        std::string reason;
    };
    // The integer 9223372036854775808 is 2^63, one more than a signed 64-bit value can hold, so it
    // counts as a bad value, not a bad type. An array needs exactly seven values; six and eight
    // are refused with different texts.
    const std::vector<Row> rows = {
        {no_stamp, "missing field `updatedAt`"},
        {entry("x", 0, {{"updatedAt", 1.5}}), "invalid type: floating point `1.5`, expected i64"},
        {entry("x", 0, {{"updatedAt", "5"}}), "invalid type: string \"5\", expected i64"},
        {entry("x", 0, {{"updatedAt", 9223372036854775808ull}}),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {entry("x", 0, {{"answers", Json::array()}}), "invalid type: sequence, expected a map"},
        {entry("x", 0, {{"answers", nullptr}}), "invalid type: null, expected a map"},
        {entry("x", 0, {{"targets", {"a", 2}}}), "invalid type: integer `2`, expected a string"},
        {entry("x", 0, {{"targets", nullptr}}), "invalid type: null, expected a sequence"},
        {entry("x", 0, {{"itemId", nullptr}}), "invalid type: null, expected a string"},
        {Json::parse(R"(["x", [], null, null, null, {}])"),
         "invalid length 6, expected struct ExtractMemory with 7 elements"},
        {Json::parse(R"(["x", [], null, null, null, {}, 1, 2])"),
         "invalid length 8, expected fewer elements in array"},
    };
    for (const auto& row : rows) {
        auto answer = call(cmd, Json{{"memory", row.memory}});
        ASSERT_FALSE(answer) << row.memory.dump();
        EXPECT_EQ(answer.error_text(), bridge_refusal("memory", cmd, row.reason)) << row.memory.dump();
    }
    // None of the refused calls may have written, announced or changed anything.
    EXPECT_EQ(file(kStore), stored);
    EXPECT_EQ(event_count(), announced);
    EXPECT_EQ(items(*call("get_extract_memory")), std::vector<std::string>{"kept"});
}

TEST_F(ExtractMemoryTest, StartUpSkipsUnreadableEntries) {
    Json no_stamp = entry("b", 0);
    no_stamp.erase("updatedAt");
    write(kStore, Json::array({entry("a", 1), no_stamp, entry("c", 3)}));
    start();
    // "a" stays before "c" although its stamp is older: loading does not sort.
    EXPECT_EQ(items(*call("get_extract_memory")), (std::vector<std::string>{"a", "c"}));

    // A lone entry where a list is expected loads as an empty list, without an event.
    write(kStore, entry("a", 1));
    start();
    EXPECT_EQ(*call("get_extract_memory"), Json::array());
    EXPECT_EQ(event_count(), 0u);
}

TEST_F(ExtractMemoryTest, ADeletedItemIsForgottenEverywhere) {
    write(kStore,
          Json::array({entry("gone", 30),
                       entry("a", 20, {{"targets", {"gone", "t1"}}, {"answers", {{"gone", 1}, {"t1", 2}}}}),
                       entry("b", 10)}));
    start();
    // The item disappears both as an entry and as a target or answer key inside other entries; "b"
    // does not mention it and stays as it was.
    library::forget_item_in_extract_memory("gone");
    auto list = *call("get_extract_memory");
    EXPECT_EQ(items(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list[0].at("targets"), Json::array({"t1"}));
    EXPECT_EQ(list[0].at("answers"), Json::parse(R"({"t1": 2})"));
    EXPECT_EQ(list[1], entry("b", 10));
    EXPECT_EQ(Json::parse(file(kStore)), list);
    // Removing the entry and cleaning "a" counts as one change, with one event.
    ASSERT_EQ(events(kChanged).size(), 1u);
    EXPECT_EQ(events(kChanged)[0], list);

    // Nothing to forget: no write, no event.
    write(kStore, "[]");
    // The loaded list still holds "a" and "b", because start() is not called again; a save would
    // therefore replace the [] just written.
    library::forget_item_in_extract_memory("nunca");
    EXPECT_EQ(file(kStore), "[]");
    EXPECT_EQ(events(kChanged).size(), 1u);
}

TEST_F(ExtractMemoryTest, ClearingContentEmptiesANonEmptyList) {
    start();
    // With nothing remembered the clear neither creates the file nor announces, unlike
    // clear_automation_batches, which writes even then.
    clear_extract_memory(states->get<ExtractMemoryState>());
    EXPECT_FALSE(exists(kStore));
    EXPECT_EQ(event_count(), 0u);

    ASSERT_TRUE(call("set_extract_memory", Json{{"memory", entry("a", 0)}}));
    clear_extract_memory(states->get<ExtractMemoryState>());
    EXPECT_EQ(file(kStore), "[]");
    EXPECT_EQ(events(kChanged).back(), Json::array());
    EXPECT_EQ(*call("get_extract_memory"), Json::array());
}

}  // namespace
}  // namespace qv::automations
