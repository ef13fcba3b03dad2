/*
 * Runs the keyframe preset commands and compares their answers with the list and with the JSON
 * file on disk. Tests save a small payload with optional keys laid over it, then update, rename or
 * delete by the id that came back. Loading the state again in place stands for a new start-up and
 * shows what the file alone preserves. Rows from the editor's fixture are compared as text, so
 * that the spelling of numbers and the order of keys count.
 */
#include <gtest/gtest.h>
#include "support/test_paths.h"

#include <filesystem>
#include <string>

#include "keyframe_presets/commands.h"
#include "keyframe_presets/keyframe_presets.h"
#include "records/records.h"
#include "support/upload_store_fixture.h"

namespace qv::keyframe_presets {
namespace {

using qv::testing::read_test_file;
using qv::testing::write_test_file;

// The rows of the editor records' golden scene, exactly as the editor writes them compact.
std::string golden_rows() {
    const std::string text = read_test_file(qv::testing::source_dir().string() +
                                            "/tests/editor/fixtures/library_fragment.compact.json");
    // The 7 is the length of `"rows":`, so the cut starts at the first character of the value.
    const std::size_t start = text.find("\"rows\":") + 7;
    // Relies on "overlay" coming right after the rows in the fixture. Cutting the text instead of
    // parsing it keeps every number as the editor spelled it.
    const std::size_t end = text.find(",\"overlay\":", start);
    return text.substr(start, end - start);
}

class KeyframePresetsTest : public qv::testing::UploadStoreTest<KeyframePresetsState> {
  protected:
    KeyframePresetsTest() : UploadStoreTest(keyframe_preset_commands(), "overlays", "keyframes.json") {}

    void restart() { harness.states.get<KeyframePresetsState>().load(); }  // as a fresh start-up reads it
    // Reads the file itself, past the state and the commands, so it shows what was really written.
    Json stored() const { return Json::parse(read_test_file(store())); }
    Json save(Json extra = Json::object()) {
        Json payload = {{"name", "Cena"}, {"rows", rows}};
        // A null in `extra` is sent as null and not left out, which lets a test tell the two
        // apart.
        for (auto& [key, value] : extra.items()) payload[key] = value;
        return call("save_keyframe_preset", payload);
    }

    // A single row is enough to pass the check that refuses a preset without rows.
    Json rows = Json::parse(R"([{"weight":1.0,"regions":[{"x":0,"y":0,"width":1,"height":1}]}])");
};

TEST_F(KeyframePresetsTest, FirstSaveKeepsOnlyTheGivenKeysNewestFirst) {
    EXPECT_EQ(dump_compact(call("list_keyframe_presets")), "[]");
    const Json first = save();
    std::vector<std::string> keys;
    for (auto& [key, value] : first.items()) keys.push_back(key);
    // The order matters as well: Json keeps the keys as they were inserted, where sorted keys
    // would put createdAt first.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "createdAt", "rows"}));
    // On a save an empty accentColor counts as given and is kept, while a null outH counts as
    // absent.
    const Json second = save({{"name", " Outra "}, {"accentColor", ""}, {"outW", 1080}, {"outH", nullptr}});
    EXPECT_EQ(second["name"], "Outra");
    EXPECT_EQ(second["accentColor"], "");
    EXPECT_EQ(second["outW"], 1080);
    EXPECT_FALSE(second.contains("outH"));

    const std::string text = read_test_file(store());
    // The file is indented by two spaces and has no line end after the last bracket.
    EXPECT_TRUE(text.starts_with("[\n  {"));
    EXPECT_FALSE(text.ends_with("\n"));
    EXPECT_EQ(stored(), Json::array({second, first}));
    EXPECT_EQ(reloaded(), Json::array({second, first}));
    // A save announces nothing, so a view that shows the presets has to ask for the list again.
    EXPECT_TRUE(harness.take_events().empty());
}

TEST_F(KeyframePresetsTest, GoldenRowsComeBackByteForByte) {
    const std::string golden = golden_rows();
    const Json saved =
        call("save_keyframe_preset", {{"name", "Abertura"},
                                      {"rows", Json::parse(golden)},
                                      {"overlay", {{"file", "moldura.gif"}, {"kind", "gif"}}}});
    // Compared as text because Json holds 1.0 and 1 to be equal, so a changed spelling would go
    // unnoticed.
    EXPECT_EQ(dump_compact(saved["rows"]), golden);
    restart();
    // The first comparison covers the answer to the save; this one covers the way through the file
    // and back.
    EXPECT_EQ(dump_compact(call("list_keyframe_presets")[0]["rows"]), golden);
}

TEST_F(KeyframePresetsTest, UpdateReplacesEveryFieldButIdCreatedAtAndPlace) {
    const Json old = save({{"overlay", {{"file", "moldura.gif"}, {"kind", "gif"}}},
                           {"accentColor", "#fff"},
                           {"durSeconds", 4.5}});
    // Goes in front of `old`, which the update below must leave at index 1.
    const Json newer = save({{"name", "Nova"}});
    // An update replaces the optional fields as a set: overlay and durSeconds are left out here
    // and so disappear. An empty accentColor removes the field, unlike in a save.
    const Json updated = call(
        "update_keyframe_preset",
        {{"id", old["id"]}, {"name", " Renomeada "}, {"rows", rows}, {"accentColor", ""}, {"outH", 720}});
    EXPECT_EQ(updated["id"], old["id"]);
    EXPECT_EQ(updated["createdAt"], old["createdAt"]);
    EXPECT_EQ(updated["name"], "Renomeada");
    EXPECT_FALSE(updated.contains("overlay"));
    EXPECT_FALSE(updated.contains("accentColor"));
    EXPECT_FALSE(updated.contains("durSeconds"));
    EXPECT_EQ(updated["outH"], 720);
    EXPECT_EQ(stored(), Json::array({newer, updated}));

    call("rename_keyframe_preset", {{"id", old["id"]}, {"newName", "Final"}});
    EXPECT_EQ(stored()[1]["name"], "Final");
    EXPECT_EQ(call("delete_keyframe_preset", {{"id", newer["id"]}}), Json(nullptr));
    EXPECT_EQ(stored().size(), 1u);
    // Deleting an unknown id answers null, just as deleting a known one does.
    EXPECT_EQ(call("delete_keyframe_preset", {{"id", "nenhum"}}), Json(nullptr));
}

TEST_F(KeyframePresetsTest, RefusalsComeInOrderAndWriteNothing) {
    struct Case {
        const char* command;
        Json payload;
        const char* text;
    };
    // The first update row breaks three rules at once, with a blank name, no rows and an unknown
    // id, and must report the name. The next two rows mend one fault each, which shows the order:
    // name, rows, id. A row with no regions still counts as a row.
    const Case cases[] = {
        {"save_keyframe_preset", {{"name", "  "}, {"rows", Json::array()}}, "Nome do preset vazio"},
        {"save_keyframe_preset", {{"name", "A"}, {"rows", Json::array()}}, "Preset sem linhas"},
        {"update_keyframe_preset", {{"id", "x"}, {"name", " "}, {"rows", Json::array()}}, "Nome vazio"},
        {"update_keyframe_preset",
         {{"id", "x"}, {"name", "A"}, {"rows", Json::array()}},
         "Preset sem linhas"},
        {"update_keyframe_preset",
         {{"id", "x"}, {"name", "A"}, {"rows", Json::parse(R"([{"regions":[]}])")}},
         "Preset não encontrado"},
        {"rename_keyframe_preset", {{"id", "x"}, {"newName", " "}}, "Nome vazio"},
        {"rename_keyframe_preset", {{"id", "x"}, {"newName", "B"}}, "Preset não encontrado"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.command, c.payload), c.text) << c.command;
    // The store had no file to begin with, so its absence shows that no refused command wrote one.
    EXPECT_FALSE(std::filesystem::exists(store()));
}

TEST_F(KeyframePresetsTest, StartUpDropsPresetsWithoutRowsAndKeepsTheFileAside) {
    // An empty list of rows is accepted from the file, though a save refuses it; the null outW and
    // the unknown key are dropped.
    const Json good = {{"id", "a"},
                       {"name", "Boa"},
                       {"createdAt", "2026-01-01T00:00:00+00:00"},
                       {"rows", Json::array()},
                       {"outW", nullptr},
                       {"extra", true}};
    // Has no "rows" key at all, which makes the loader drop it.
    const Json broken = {{"id", "b"}, {"name", "Sem linhas"}, {"createdAt", "2026-01-01T00:00:00+00:00"}};
    write_test_file(store(), Json::array({broken, good}).dump());
    restart();
    const Json listed = call("list_keyframe_presets");
    EXPECT_EQ(dump_compact(listed),
              R"([{"id":"a","name":"Boa","createdAt":"2026-01-01T00:00:00+00:00","rows":[]}])");
    // Giving it the name it already has still writes the store, and by then the file with the
    // dropped preset has been kept aside.
    call("rename_keyframe_preset", {{"id", "a"}, {"newName", "Boa"}});
    EXPECT_EQ(kept_aside(), 1u);
    EXPECT_EQ(stored(), listed);
}

}  // namespace
}  // namespace qv::keyframe_presets
