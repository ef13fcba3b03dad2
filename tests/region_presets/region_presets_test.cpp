/*
 * Drives the region preset commands through a command harness and checks three lists, grades,
 * transitions and moves, that share one JSON store file. A test sends a command, then compares its
 * answer with the file's text, with the parsed file or with a reloaded state, so memory and disk
 * are checked against one another. Commands answer from the loaded state, so a test that writes
 * the file by hand has to call restart() before its first command.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "records/records.h"
#include "region_presets/commands.h"
#include "region_presets/region_presets.h"
#include "support/read_only_folder.h"
#include "support/upload_store_fixture.h"

namespace qv::region_presets {
namespace {

using qv::testing::read_test_file;
using qv::testing::write_test_file;

class RegionPresetsTest : public qv::testing::UploadStoreTest<RegionPresetsState> {
  protected:
    RegionPresetsTest() : UploadStoreTest(region_preset_commands(), "region-videos", "region_presets.json") {}

    void restart() { harness.states.get<RegionPresetsState>().load(); }  // as a fresh start-up reads it
    // Parses the file itself and bypasses the loaded state, so a match here proves what was saved
    // and not merely what is in memory.
    Json stored() const { return Json::parse(read_test_file(store())); }
};

TEST_F(RegionPresetsTest, EmptyAtFirstThenPrettyFileNewestFirst) {
    // The three lists are present, though empty, before anything has been saved.
    EXPECT_EQ(dump_compact(call("list_region_presets")), R"({"grades":[],"transitions":[],"moves":[]})");
    const Json first = call("save_grade_preset", {{"name", "  Quente\t"}, {"grade", {{"hue", 12.5}}}});
    // 36 characters is the length of a UUID in its usual text form.
    EXPECT_EQ(first["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(first["name"], "Quente");
    EXPECT_TRUE(first["createdAt"].get<std::string>().ends_with("+00:00"));
    // Hue alone was given. The other five fields are filled in: 1.0 for brightness, contrast and
    // saturation, 0.0 for sepia and invert.
    EXPECT_EQ(dump_compact(first["grade"]),
              R"({"brightness":1.0,"contrast":1.0,"saturation":1.0,"hue":12.5,"sepia":0.0,"invert":0.0})");
    const Json second = call("save_grade_preset", {{"name", "Frio"}, {"grade", Json::object()}});

    const std::string text = read_test_file(store());
    EXPECT_FALSE(text.ends_with("\n"));
    EXPECT_NE(text.find("\n  \"grades\": ["), std::string::npos);
    EXPECT_NE(text.find("\"transitions\": []"), std::string::npos);
    const Json listed = call("list_region_presets");
    ASSERT_EQ(listed["grades"].size(), 2u);
    // The later save sits at index 0, so a new entry goes to the front of its list.
    EXPECT_EQ(listed["grades"][0], second);
    EXPECT_EQ(listed["grades"][1], first);
    EXPECT_EQ(reloaded(), listed);
    // The name is trimmed before the check for emptiness, so a space, a tab and a space count as
    // no name.
    EXPECT_EQ(refusal("save_transition_preset", {{"name", " \t "}, {"transition", Json::object()}}),
              "Nome vazio");
    EXPECT_TRUE(harness.take_events().empty());
}

TEST_F(RegionPresetsTest, ZoomMoveChecksKeysFirstAndFillsDefaults) {
    const Json one = Json::array({{{"at", 0}}});
    const Json two = Json::array({{{"at", 0.75}}, {{"at", -2}, {"scale", 40}, {"ease", "hold"}}});
    // Both the name and the key count are wrong here, and the answer shows that the count is
    // checked first. With two keys the same empty name becomes the reason.
    EXPECT_EQ(refusal("save_zoom_move", {{"name", ""}, {"keys", one}}),
              "Movimento precisa de pelo menos duas chaves");
    EXPECT_EQ(refusal("save_zoom_move", {{"name", ""}, {"keys", two}}), "Nome vazio");
    EXPECT_FALSE(std::filesystem::exists(store()));

    const Json move = call("save_zoom_move", {{"name", "Aproximar"}, {"keys", two}});
    // The keys stay in the order given, 0.75 before -2, and the values are stored unclamped.
    // Missing fields get scale 1.0, zero offsets and blur, and the ease "inOut".
    EXPECT_EQ(dump_compact(move["keys"]),
              R"([{"at":0.75,"scale":1.0,"dx":0.0,"dy":0.0,"ease":"inOut","blur":0.0},)"
              R"({"at":-2.0,"scale":40.0,"dx":0.0,"dy":0.0,"ease":"hold","blur":0.0}])");
    EXPECT_EQ(stored()["moves"][0], move);
    // The id is unknown in both calls, yet the blank name is reported first, so the name is
    // checked before the lookup.
    EXPECT_EQ(refusal("rename_zoom_move", {{"id", "nenhum"}, {"newName", " "}}), "Nome vazio");
    EXPECT_EQ(refusal("rename_zoom_move", {{"id", "nenhum"}, {"newName", "X"}}), "Movimento não encontrado");
    call("rename_zoom_move", {{"id", move["id"]}, {"newName", " Afastar "}});
    EXPECT_EQ(reloaded()["moves"][0]["name"], "Afastar");
}

TEST_F(RegionPresetsTest, MalformedKeysAreRefusedAndNothingIsStored) {
    // Two ways to be malformed: an explicit null, which does not count as a left-out field, and an
    // ease outside the accepted names. The second key in the call is valid, so the minimum of two
    // keys is met and the refusal must come from the bad one.
    for (const Json& bad : {Json{{"at", 0}, {"scale", nullptr}}, Json{{"at", 0}, {"ease", "bounce"}}}) {
        const std::string text =
            refusal("save_zoom_move", {{"name", "M"}, {"keys", Json::array({bad, {{"at", 1}}})}});
        EXPECT_NE(text.find("keys"), std::string::npos) << text;
    }
    EXPECT_FALSE(std::filesystem::exists(store()));
}

TEST_F(RegionPresetsTest, UpdateRenameAndDeleteByIdAsStored) {
    // All six values differ from the defaults, so a field that falls back to its default shows up
    // in the comparison.
    const Json grade = {{"brightness", 1.5}, {"contrast", 2}, {"saturation", 0.5},
                        {"hue", 10},         {"sepia", 0.25}, {"invert", 1}};
    const Json entry = {
        {"id", "mesmo"}, {"name", "A"}, {"createdAt", "2026-01-01T00:00:00+00:00"}, {"grade", grade}};
    // The second entry shares the id "mesmo" on purpose, to show how many entries a command
    // touches.
    Json second = entry;
    second["name"] = "B";
    write_test_file(
        store(),
        Json{{"grades", {entry, second}}, {"transitions", Json::array()}, {"moves", Json::array()}}.dump(2));
    restart();

    // The raw text is compared, so a refused command may not even rewrite the file with equal
    // content.
    const std::string before = read_test_file(store());
    EXPECT_EQ(refusal("update_grade_preset", {{"id", "outro"}, {"grade", Json::object()}}),
              "Preset não encontrado");
    EXPECT_EQ(refusal("rename_grade_preset", {{"id", "outro"}, {"newName", "C"}}), "Preset não encontrado");
    EXPECT_EQ(read_test_file(store()), before);

    // An update replaces the whole grade and does not merge: with hue alone given, brightness goes
    // from 1.5 back to 1.0. Update and rename both stop at the first entry with the id, so "B"
    // keeps its name and its hue of 10.
    call("update_grade_preset", {{"id", "mesmo"}, {"grade", {{"hue", 90}}}});
    call("rename_grade_preset", {{"id", "mesmo"}, {"newName", "Novo"}});
    Json grades = stored()["grades"];
    EXPECT_EQ(dump_compact(grades[0]["grade"]),
              R"({"brightness":1.0,"contrast":1.0,"saturation":1.0,"hue":90.0,"sepia":0.0,"invert":0.0})");
    EXPECT_EQ(grades[0]["name"], "Novo");
    EXPECT_EQ(grades[0]["createdAt"], entry["createdAt"]);
    EXPECT_EQ(grades[1]["name"], "B");
    EXPECT_EQ(grades[1]["grade"]["hue"], 10.0);

    // Unlike update and rename, delete removes both entries with the id. An id that matches
    // nothing is answered with null, not with an error.
    EXPECT_EQ(call("delete_grade_preset", {{"id", "mesmo"}}), Json(nullptr));
    EXPECT_TRUE(stored()["grades"].empty());
    EXPECT_EQ(call("delete_transition_preset", {{"id", "nada"}}), Json(nullptr));
}

TEST_F(RegionPresetsTest, StartUpKeepsWhatReadsAndSetsTheRestAside) {
    const Json good = {
        {"id", "g"}, {"name", "Boa"}, {"createdAt", "2026-01-01T00:00:00+00:00"}, {"grade", Json::object()}};
    // Without createdAt this entry cannot be read, so it is dropped while its neighbour is kept.
    // The number 5 in place of the moves list likewise reads as an empty list and leaves the other
    // two intact.
    const Json broken = {{"id", "x"}, {"name", "Sem data"}, {"grade", Json::object()}};
    const Json transition = {{"id", "t"},
                             {"name", "Entrada"},
                             {"createdAt", "2026-01-02T00:00:00+00:00"},
                             {"transition", {{"inKind", "fade"}}}};
    write_test_file(store(),
                    Json{{"grades", {broken, good}}, {"transitions", {transition}}, {"moves", 5}}.dump());
    restart();
    const Json listed = call("list_region_presets");
    ASSERT_EQ(listed["grades"].size(), 1u);
    EXPECT_EQ(listed["grades"][0]["id"], "g");
    ASSERT_EQ(listed["transitions"].size(), 1u);
    EXPECT_EQ(listed["transitions"][0]["transition"]["inKind"], "fade");
    EXPECT_TRUE(listed["moves"].empty());
    // Loading by itself sets nothing aside. That happens with the next command that saves, here a
    // delete that matches no entry, after which the file holds just what could be read.
    EXPECT_EQ(kept_aside(), 0u);

    call("delete_zoom_move", {{"id", "nada"}});
    EXPECT_EQ(kept_aside(), 1u);
    EXPECT_EQ(stored(), listed);
}

TEST_F(RegionPresetsTest, FailedSaveIsAnsweredAndTheEntryStaysInMemory) {
    // The folder has to exist before it can be made read-only.
    std::filesystem::create_directories(root());
    // EXPECT_EXIT runs the statement in a child process and matches the pattern against its
    // stderr. The final 1 is the number of grades listed after the failed save, so the entry was
    // not rolled back.
    EXPECT_EXIT(qv::testing::run_with_read_only_folder(
                    root(),
                    [&] {
                        auto answer = harness.call("save_grade_preset",
                                                   {{"name", "Quente"}, {"grade", Json::object()}});
                        const Json listed = *harness.call("list_region_presets");
                        return (answer ? std::string("saved") : answer.error_text()) + " | " +
                               std::to_string(listed["grades"].size());
                    }),
                ::testing::ExitedWithCode(0), "^Erro ao salvar presets: .+ \\| 1$");
}

TEST_F(RegionPresetsTest, RootThatIsNoObjectLoadsNothing) {
    // Valid JSON with an array as its root: there is nothing to look up by name, so the lists
    // start empty and the command still answers.
    write_test_file(store(), "[1, 2]");
    restart();
    EXPECT_EQ(dump_compact(call("list_region_presets")), R"({"grades":[],"transitions":[],"moves":[]})");
}

}  // namespace
}  // namespace qv::region_presets
