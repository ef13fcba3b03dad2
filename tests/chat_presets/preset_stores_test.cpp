/*
 * Drives the channel preset and chat box design commands through the command harness and checks
 * their answers together with the JSON files they leave on disk. XDG_DATA_HOME points into a
 * temporary folder, so each test starts without any store. Helpers expect either an answer or a
 * refusal text and list the damaged files that were set aside. Between them the tests cover key
 * normalisation, deletion, recovery from damaged files and a data folder that cannot be created.
 */
#include <gtest/gtest.h>

#include "chat_presets/commands.h"
#include "support/command_expect.h"
#include "support/command_harness.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class ChatPresetStoresTest : public ::testing::Test {
  protected:
    fs::path root() const { return home / "data" / "QuorVantoSoftware"; }
    std::string file(const char* name) const { return qv::testing::read_test_file(root() / name); }
    Json call(const std::string& name, Json payload = Json::object()) {
        return qv::testing::expect_answer(harness, name, std::move(payload));
    }
    std::string refusal(const std::string& name, Json payload) {
        return qv::testing::expect_refusal(harness, name, std::move(payload));
    }
    // Iterating over a missing folder would throw, so that case answers an empty list first.
    std::vector<fs::path> kept_aside() const {
        std::vector<fs::path> found;
        if (!fs::exists(root())) return found;
        for (const auto& entry : fs::directory_iterator(root()))
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
                found.push_back(entry.path());
        return found;
    }

    // The order matters: the variable needs the folder's path, and the harness is built once the
    // variable is set. Destruction runs the other way, so the harness goes before its data folder
    // does.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{chat_presets::chat_presets_commands()};
};

TEST_F(ChatPresetStoresTest, PresetKeysAreTrimmedAndLowerCasedAndAnEmptyListRemovesThem) {
    EXPECT_EQ(call("get_chat_presets"), Json::object());  // no file
    EXPECT_FALSE(fs::exists(root() / "chat_presets.json"));

    // The key is stored as "minha lista", while the channels keep the order given, twitch:b before
    // kick:a, rather than being sorted.
    EXPECT_EQ(call("set_chat_preset", {{"key", " Minha Lista "}, {"channels", {"twitch:b", "kick:a"}}}),
              Json(nullptr));
    // Lower-casing has to reach beyond ASCII: É becomes é.
    EXPECT_EQ(call("set_chat_preset", {{"key", "ÉQUIPE"}, {"channels", {"x"}}}), Json(nullptr));
    EXPECT_EQ(file("chat_presets.json"),
              "{\n  \"minha lista\": [\n    \"twitch:b\",\n    \"kick:a\"\n  ],\n  \"équipe\": [\n    "
              "\"x\"\n  ]\n}");
    EXPECT_EQ(dump_compact(call("get_chat_presets")),
              R"({"minha lista":["twitch:b","kick:a"],"équipe":["x"]})");

    // An empty channel list means removal, and the key is normalised first, so the upper-case
    // spelling finds the stored lower-case entry.
    call("set_chat_preset", {{"key", "MINHA LISTA"}, {"channels", Json::array()}});
    call("set_chat_preset", {{"key", "nunca houve"}, {"channels", Json::array()}});  // no error
    EXPECT_EQ(dump_compact(call("get_chat_presets")), R"({"équipe":["x"]})");

    EXPECT_EQ(refusal("set_chat_preset", {{"key", " \t "}, {"channels", {"x"}}}), "Chave de preset vazia");
    EXPECT_TRUE(harness.take_events().empty());
}

TEST_F(ChatPresetStoresTest, DesignsKeepAnyStyleAndDeletingAMissingOneWritesNothing) {
    EXPECT_EQ(call("get_chat_box_presets"), Json::object());
    call("delete_chat_box_preset", {{"name", "ausente"}});
    call("delete_chat_box_preset", {{"name", ""}});
    EXPECT_FALSE(fs::exists(root())) << "nothing written, not even the folder";

    const Json style = {{"font", "Inter"}, {"size", 14}, {"colors", {1, 2}}};
    // The style is stored as given, whether object, null, number or text; just the name is trimmed
    // and must not end up empty.
    call("save_chat_box_preset", {{"name", "  Escuro "}, {"style", style}});
    call("save_chat_box_preset", {{"name", "Nulo"}, {"style", nullptr}});
    EXPECT_EQ(refusal("save_chat_box_preset", {{"name", "  "}, {"style", 1}}), "Nome do design vazio");
    Json designs = call("get_chat_box_presets");
    EXPECT_EQ(designs["Escuro"], style);
    EXPECT_EQ(designs["Nulo"], nullptr);

    // Equal content alone would not rule out a rewrite with the same bytes, so the modification
    // time is compared as well.
    const auto written = fs::last_write_time(root() / "chat_box_presets.json");
    const std::string before = file("chat_box_presets.json");
    call("delete_chat_box_preset", {{"name", "escuro"}});  // names keep their case
    EXPECT_EQ(file("chat_box_presets.json"), before);
    EXPECT_EQ(fs::last_write_time(root() / "chat_box_presets.json"), written);

    call("save_chat_box_preset", {{"name", "Escuro"}, {"style", "outro"}});  // replaces
    // The name is trimmed for deletion as it is for saving, so this removes "Nulo".
    call("delete_chat_box_preset", {{"name", " Nulo "}});
    EXPECT_EQ(dump_compact(call("get_chat_box_presets")), R"({"Escuro":"outro"})");
}

TEST_F(ChatPresetStoresTest, DamagedStoresReadAsEmptyAndAreKeptAsideBeforeTheNextSave) {
    struct Case {
        const char* file_name;
        const char* text;
    };
    const Case damaged[] = {
        {"chat_presets.json", "{\"a\": [\"x\"]"},          // cut short
        {"chat_presets.json", "[\"x\"]"},                  // not an object
        {"chat_presets.json", "{\"a\": [\"x\", 1]}"},      // a channel that is not a text
        {"chat_box_presets.json", "{\"a\": 1} trailing"},  // not JSON
        {"chat_box_presets.json", "\"texto\""},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.text);
        // Clearing the folder for each row means the single file found aside below belongs to this
        // row. The harness is shared by all rows, so a store remembered from the previous row
        // would show up here as a leftover "nova".
        fs::remove_all(root());
        qv::testing::write_test_file(root() / c.file_name, c.text);
        const bool presets = std::string(c.file_name) == "chat_presets.json";
        EXPECT_EQ(call(presets ? "get_chat_presets" : "get_chat_box_presets"), Json::object());
        EXPECT_TRUE(kept_aside().empty()) << "reading alone keeps nothing aside";

        if (presets)
            call("set_chat_preset", {{"key", "nova"}, {"channels", {"c"}}});
        else
            call("save_chat_box_preset", {{"name", "nova"}, {"style", 2}});
        const auto aside = kept_aside();
        // Stops the test here if nothing was kept aside, because the next line indexes the list.
        ASSERT_EQ(aside.size(), 1u);
        // The damaged text must survive unchanged under its new name, while the store starts again
        // with just the new entry.
        EXPECT_EQ(qv::testing::read_test_file(aside[0]), c.text);
        EXPECT_EQ(dump_compact(call(presets ? "get_chat_presets" : "get_chat_box_presets")),
                  presets ? R"({"nova":["c"]})" : R"({"nova":2})");
    }
}

TEST_F(ChatPresetStoresTest, AnUnwritableDataRootAnswersTheSaveError) {
    // A regular file in the folder's place makes creating it fail even for root, who would pass
    // over permission bits.
    qv::testing::write_test_file(root(), "a file where the folder should be");
    const std::string text = refusal("set_chat_preset", {{"key", "a"}, {"channels", {"x"}}});
    EXPECT_TRUE(text.starts_with("Erro ao")) << text;
    EXPECT_TRUE(refusal("save_chat_box_preset", {{"name", "a"}, {"style", 1}}).starts_with("Erro ao"));
}

}  // namespace
}  // namespace qv
