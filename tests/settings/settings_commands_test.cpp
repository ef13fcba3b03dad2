/*
 * Calls the settings commands by name through a harness and checks three results: the answer, the
 * events sent and the config file on disk. The commands, the load and update helpers and the
 * direct store call meet in one config file under the fixture's data root, so a value written by
 * one route is read back by another. Taking the events empties their list, so a check covers just
 * the calls since the last take. The failure tests write one good value first, to have file bytes
 * to compare with afterwards.
 */
#include <gtest/gtest.h>
#include <cstring>

#include "settings/app_config.h"
#include "settings/performance.h"
#include "settings/settings_commands.h"
#include "settings_fixture.h"
#include "support/command_harness.h"

namespace qv::settings {
namespace {

class SettingsCommandsTest : public SettingsTest {
  protected:
    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        return harness.call(name, std::move(payload));
    }
    std::vector<std::pair<std::string, Json>> take_events() { return harness.take_events(); }

    // Built after the base class members and destroyed before them, so XDG_DATA_HOME points into
    // the test's own folder for the harness's whole life.
    qv::testing::CommandHarness harness{settings_commands()};
};

TEST_F(SettingsCommandsTest, GettersAnswerDefaultsWithoutAFile) {
    // Comparing the text pins the order of the members as well as their values.
    EXPECT_EQ(dump_compact(*call("get_modal_esc")),
              R"({"segment":false,"merge":false,"trim":false,"editor":false})");
    EXPECT_EQ(*call("get_automations_seeded"), Json(false));
    EXPECT_EQ(dump_compact(*call("get_activity_settings")), R"({"maxEvents":50,"maxAgeDays":0})");
    EXPECT_EQ(dump_compact(*call("get_performance_config")),
              R"({"render":"low","caption":"low","merge":"high","extract":"high","upload":"high",)"
              R"("download":"high","cpuLimit":"none","speedLimit":"none"})");
    // The count depends on the machine, so the expected value comes from the same function instead
    // of a number.
    EXPECT_EQ(*call("get_cpu_core_count"), Json(cpu_core_count()));
    EXPECT_EQ(call("get_ui_prefs")->at("startMaximized"), Json(true));
    // Reading must not create the file: defaults are answered from memory until a setter stores
    // something.
    EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(SettingsCommandsTest, SettersReplaceTheirPartWholeAndAnnounceIt) {
    // Starting from four true values shows that the setter replaces and does not merge: only
    // `trim` is sent, so the other three must fall back to false. The unknown member `other` is
    // ignored, not refused.
    ASSERT_TRUE(update_app_config([](AppConfig& c) { c.modal_esc = {true, true, true, true}; }));
    ASSERT_EQ(*call("set_modal_esc", Json{{"modalEsc", {{"trim", true}, {"other", 3}}}}), Json(nullptr));
    auto sent = take_events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "modal-esc://changed");
    EXPECT_EQ(dump_compact(sent[0].second), R"({"segment":false,"merge":false,"trim":true,"editor":false})");
    EXPECT_EQ(*call("get_modal_esc"), sent[0].second);

    // `render` is left out here and comes back as its default "low" below, next to the stored
    // "75".
    ASSERT_TRUE(call("set_performance_config", Json{{"performance", {{"cpuLimit", "75"}}}}));
    sent = take_events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "performance://changed");
    EXPECT_EQ(call("get_performance_config")->at("cpuLimit"), Json("75"));
    EXPECT_EQ(call("get_performance_config")->at("render"), Json("low"));

    ASSERT_TRUE(call("set_automations_seeded", Json{{"value", true}}));
    EXPECT_EQ(*call("get_automations_seeded"), Json(true));
    // This setter announces nothing, unlike the other three.
    EXPECT_TRUE(take_events().empty());

    ASSERT_TRUE(call("set_ui_prefs", Json{{"uiPrefs", {{"startMaximized", false}}}}));
    // An empty object is a full replacement too: `startMaximized`, false after the call before,
    // returns to its default. Both calls announce, so the second event must carry the defaults.
    ASSERT_TRUE(call("set_ui_prefs", Json{{"uiPrefs", Json::object()}}));
    sent = take_events();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].first, "ui-prefs://changed");
    EXPECT_EQ(sent[1].second, ui_prefs_to_json(default_ui_prefs()));
    EXPECT_EQ(*call("get_ui_prefs"), ui_prefs_to_json(default_ui_prefs()));
    // The other settings stayed.
    EXPECT_EQ(load_app_config().performance.cpu_limit, CpuLimit::Percent75);
    EXPECT_TRUE(load_app_config().modal_esc.trim);
}

TEST_F(SettingsCommandsTest, RefusedArgumentsChangeNothing) {
    // Creates the file, so that there are bytes to compare after the refusals. This setter sends
    // no event, which is why the list can be expected empty at the end without taking it here.
    ASSERT_TRUE(call("set_automations_seeded", Json{{"value", true}}));
    const std::string before = qv::testing::read_test_file(config_file());
    struct Case {
        const char* name;
        Json payload;
        const char* refusal;
    };
    // A missing key and a null value are refused with different texts. Values are not converted:
    // the string "true" is no boolean, and the number 75 is no CpuLimit although the string "75"
    // is. A fault deep inside, such as the sort criterion without a direction, names the missing
    // field but not the way to it.
    const Case cases[] = {
        {"set_modal_esc", Json{{"modalEsc", {{"trim", "true"}}}},
         "invalid args `modalEsc` for command `set_modal_esc`: invalid type: string \"true\", expected a "
         "boolean"},
        {"set_modal_esc", Json::object(),
         "invalid args `modalEsc` for command `set_modal_esc`: command set_modal_esc missing required key "
         "modalEsc"},
        {"set_modal_esc", Json{{"modalEsc", nullptr}},
         "invalid args `modalEsc` for command `set_modal_esc`: invalid type: null, expected struct "
         "ModalEscConfig"},
        {"set_automations_seeded", Json{{"value", "yes"}},
         "invalid args `value` for command `set_automations_seeded`: invalid type: string \"yes\", expected "
         "a boolean"},
        {"set_performance_config", Json{{"performance", {{"cpuLimit", 75}}}},
         "invalid args `performance` for command `set_performance_config`: invalid type: integer `75`, "
         "expected "
         "enum CpuLimit"},
        {"set_ui_prefs", Json{{"uiPrefs", {{"downloadLink", nullptr}}}},
         "invalid args `uiPrefs` for command `set_ui_prefs`: invalid type: null, expected a string"},
        {"set_ui_prefs", Json{{"uiPrefs", {{"libraryFilter", {{"sortCriteria", {{{"key", "date"}}}}}}}}},
         "invalid args `uiPrefs` for command `set_ui_prefs`: missing field `direction`"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.name, c.payload);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error_text(), c.refusal);
    }
    EXPECT_EQ(qv::testing::read_test_file(config_file()), before);
    EXPECT_TRUE(take_events().empty());
}

TEST_F(SettingsCommandsTest, AnUnwritableFileFailsEverySetterWithoutEvents) {
    ASSERT_TRUE(call("set_automations_seeded", Json{{"value", true}}));
    const std::string before = qv::testing::read_test_file(config_file());
    // A folder where the temporary file must go: the write fails even for root, as a read-only folder would.
    qv::testing::write_test_file(data_root() / "config.json.tmp" / "blocker", "x");
    // The payloads would alter the stored file if a write got through; `value` false, for
    // instance, differs from the true stored above.
    for (auto [name, payload] : std::vector<std::pair<std::string, Json>>{
             {"set_modal_esc", Json{{"modalEsc", Json::object()}}},
             {"set_automations_seeded", Json{{"value", false}}},
             {"set_performance_config", Json{{"performance", Json::object()}}},
             {"set_ui_prefs", Json{{"uiPrefs", Json::object()}}}}) {
        auto answer = call(name, payload);
        ASSERT_FALSE(answer) << name;
        // The system's part of the text comes from strerror at run time, so the test does not
        // depend on the C library's wording.
        EXPECT_EQ(answer.error_text(), "Erro ao salvar config: " + std::string(std::strerror(EISDIR)));
    }
    EXPECT_EQ(qv::testing::read_test_file(config_file()), before);
    EXPECT_TRUE(take_events().empty());
}

TEST_F(SettingsCommandsTest, ActivityLimitsAreClampedWhenStored) {
    struct Case {
        std::uint64_t given;
        std::uint64_t stored;
    };
    // The number of events is held between 1 and 100000: 0 becomes 1, 250000 becomes 100000 and 10
    // stays. The age in days is stored as given, even at 123456789.
    for (auto c : {Case{0, 1}, Case{250000, 100000}, Case{10, 10}}) {
        ASSERT_TRUE(store_activity_limits(c.given, 123456789));
        EXPECT_EQ(load_app_config().activity_max_events, c.stored);
        EXPECT_EQ(load_app_config().activity_max_age_days, 123456789u);
    }
    // Sees the values of the loop's last case, 10 events.
    EXPECT_EQ(dump_compact(*call("get_activity_settings")), R"({"maxEvents":10,"maxAgeDays":123456789})");
}

}  // namespace
}  // namespace qv::settings
