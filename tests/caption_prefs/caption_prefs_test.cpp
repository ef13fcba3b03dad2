/*
 * Runs the caption preference and preset commands through a command harness against real files in
 * a temporary data folder, and checks the answers, the events and the text left on disk. A change
 * goes from the command into the CaptionStore held by the harness and from there to caption.json
 * or caption_presets.json. The tests read those files directly, or load them into a second store
 * to see what a restart would find. The fixture loads its store before a test body starts, so a
 * test that plants a file itself has to load it afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "caption_prefs/caption_store.h"
#include "caption_prefs/commands.h"
#include "support/command_expect.h"
#include "support/command_harness.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

class CaptionPrefsTest : public ::testing::Test {
  protected:
    // The constructor body runs after the members below are built, so load() already looks in the
    // temporary data folder.
    CaptionPrefsTest() { harness.states.emplace<CaptionStore>().load(); }

    std::filesystem::path root() const { return home / "data" / "QuorVantoSoftware"; }
    std::string file(const char* name) const { return qv::testing::read_test_file(root() / name); }
    Json call(const std::string& name, Json payload = Json::object()) {
        return qv::testing::expect_answer(harness, name, std::move(payload));
    }
    // A fresh state read from the files, as at the next start.
    struct Reloaded {
        Json prefs;
        std::vector<CaptionPreset> presets;
    };
    Reloaded reloaded() const {
        CaptionStore store;
        store.load();
        return {store.prefs, store.presets};
    }

    // Declaration order matters: data_home needs the path of home, and both must be in place
    // before the harness. Destruction runs the other way round, so the folder goes last.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{caption_prefs_commands()};
};

TEST_F(CaptionPrefsTest, PreferencesMergeOneLevelDeepWithSortedKeys) {
    EXPECT_EQ(call("get_caption_prefs"), Json::object());  // no file yet
    call("set_caption_prefs", {{"style", {{"b", 2}, {"a", 0}, {"n", {{"x", 1}}}}}});
    // The merge stops one level down: "b" is not sent again and stays, but "n" is replaced whole,
    // so its "x" is gone and "y" is left.
    call("set_caption_prefs", {{"model", "base"}, {"style", {{"a", 1}, {"n", {{"y", 2}}}}}});
    EXPECT_EQ(file("caption.json"),
              "{\n  \"model\": \"base\",\n  \"style\": {\n    \"a\": 1,\n    \"b\": 2,\n    \"n\": {\n"
              "      \"y\": 2\n    }\n  }\n}");
    // A value that is not an object takes the place of the stored object instead of merging with
    // it.
    call("set_caption_prefs", {{"style", 5}});
    EXPECT_EQ(call("get_caption_prefs")["style"], 5);
    call("set_caption_prefs", {{"style", {{"c", 1.50}}}});  // an object replaces the number whole
    EXPECT_EQ(dump_compact(call("get_caption_prefs")), R"({"model":"base","style":{"c":1.5}})");

    const std::string before = file("caption.json");
    // Null leaves a preference as it is; it does not remove it.
    EXPECT_EQ(call("set_caption_prefs", {{"model", nullptr}, {"style", nullptr}}), Json(nullptr));
    EXPECT_EQ(file("caption.json"), before);
    EXPECT_TRUE(harness.take_events().empty()) << "preferences have no event";
}

TEST_F(CaptionPrefsTest, StoredPreferencesOfAnyKindLoadAsTheyAre) {
    qv::testing::write_test_file(root() / "caption.json", "[1, 2]");
    EXPECT_EQ(reloaded().prefs, Json::parse("[1,2]"));
    // Text after the closing brace spoils the whole file, and the result is the same empty object
    // as with no file.
    qv::testing::write_test_file(root() / "caption.json", "{\"a\": 1} trailing");
    EXPECT_EQ(reloaded().prefs, Json::object());

    qv::testing::write_test_file(root() / "caption.json", "[1, 2]");
    harness.states.get<CaptionStore>().load();
    // The loaded array has no keys to merge into, so the first change replaces it with an object.
    call("set_caption_prefs", {{"model", "tiny"}});
    EXPECT_EQ(dump_compact(call("get_caption_prefs")), R"({"model":"tiny"})");
}

TEST_F(CaptionPrefsTest, PresetsAreNewestFirstAndAnnouncedAfterEverySave) {
    const Json first = call("save_caption_preset", {{"name", "  Amarelo  "}, {"style", nullptr}});
    // A name of blanks trims to the empty string and is still accepted.
    const Json second = call("save_caption_preset", {{"name", "   "}, {"style", {{"z", 1}, {"a", 2}}}});
    EXPECT_EQ(first["name"], "Amarelo");
    EXPECT_EQ(first["style"], nullptr);
    EXPECT_EQ(second["name"], "");
    EXPECT_EQ(first["id"].get<std::string>().size(), 36u);
    EXPECT_TRUE(first["createdAt"].get<std::string>().ends_with("+00:00"));

    const Json list = call("list_caption_presets");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], second["id"]);
    EXPECT_EQ(dump_compact(list[0]["style"]), R"({"a":2,"z":1})");
    auto events = harness.take_events();
    // One event for each of the two saves, carrying the whole list and not just the new preset.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].first, "caption-presets://changed");
    EXPECT_EQ(events[1].second, list);
    EXPECT_EQ(caption_presets_json(reloaded().presets), list);  // null style included

    call("rename_caption_preset", {{"id", first["id"]}, {"newName", " Azul "}});
    call("rename_caption_preset", {{"id", "unknown"}, {"newName", "x"}});
    call("delete_caption_preset", {{"id", second["id"]}});
    call("delete_caption_preset", {{"id", "unknown"}});
    EXPECT_EQ(harness.take_events().size(), 4u) << "unknown ids still rewrite and announce";
    const Json left = call("list_caption_presets");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["name"], "Azul");
}

TEST_F(CaptionPrefsTest, OneBadPresetEmptiesTheStoredList) {
    qv::testing::write_test_file(
        root() / "caption_presets.json",
        R"([{"id":"a","name":"n","createdAt":"t","style":1},{"id":"b","name":"n","createdAt":"t"}])");
    // The second entry has no style at all, which costs the valid first entry too. A style that is
    // present but null loads, as the test above shows.
    EXPECT_TRUE(reloaded().presets.empty());
    qv::testing::write_test_file(root() / "caption_presets.json",
                                 R"([{"id":"a","name":"n","createdAt":"t","style":1,"extra":true}])");
    // An unknown key does no harm.
    ASSERT_EQ(reloaded().presets.size(), 1u);
}

TEST_F(CaptionPrefsTest, ADamagedPresetsFileIsKeptAsideBeforeItIsReplaced) {
    const std::string damaged = R"([{"id":"a","name":"n"}])";
    qv::testing::write_test_file(root() / "caption_presets.json", damaged);
    harness.states.get<CaptionStore>().load();
    call("save_caption_preset", {{"name", "x"}, {"style", 1}});
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root()))
        if (entry.path().filename().string().starts_with("caption_presets.json.corrupt-")) {
            ++kept;
            EXPECT_EQ(qv::testing::read_test_file(entry.path()), damaged);
        }
    EXPECT_EQ(kept, 1);
}

TEST_F(CaptionPrefsTest, AnUnwritableStoreKeepsTheChangeInMemory) {
    // The folder occupies the temporary file's name, so the save fails although the data folder
    // itself can be written.
    std::filesystem::create_directories(root() / "caption_presets.json.tmp");  // the rename cannot happen
    auto answer = harness.call("save_caption_preset", {{"name", "x"}, {"style", 1}});
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error_text().starts_with("Erro ao salvar presets de legenda: "))
        << answer.error_text();
    // The new preset is listed despite the error answer, but the failed save sends no event.
    EXPECT_EQ(call("list_caption_presets").size(), 1u);
    EXPECT_TRUE(harness.take_events().empty());
}

}  // namespace
}  // namespace qv
