/*
 * Runs the local network commands through the command harness and pins what they answer on a
 * platform where the permission does not exist. The status is a fixed text whatever valid wait is
 * given, the wait is still checked as an unsigned number, and opening the settings fails with a
 * message.
 */
#include "local_network/local_network.h"

#include <gtest/gtest.h>

#include "support/command_harness.h"

namespace qv::local_network {
namespace {

class LocalNetworkTest : public ::testing::Test {
  protected:
    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        return harness.call(name, std::move(payload));
    }

    testing::CommandHarness harness{local_network_commands()};
};

TEST_F(LocalNetworkTest, StatusIsNotApplicableWhateverTheWait) {
    // The wait may be absent, null or a number; all three are accepted and give the same answer.
    for (const Json& args : {Json::object(), Json{{"waitSecs", nullptr}}, Json{{"waitSecs", 30}}}) {
        auto status = call("local_network_status", args);
        ASSERT_TRUE(status) << status.error_text();
        EXPECT_EQ(*status, "not_applicable");
    }
}

TEST_F(LocalNetworkTest, MalformedWaitsAreRefused) {
    // For -1 the full error text is pinned. For a fraction and a string below just the start is
    // compared, up to where the reason begins.
    auto negative = call("local_network_status", Json{{"waitSecs", -1}});
    ASSERT_FALSE(negative);
    EXPECT_EQ(negative.error_text(),
              "invalid args `waitSecs` for command `local_network_status`: invalid value: integer `-1`, "
              "expected u64");
    for (const Json& bad : {Json(1.5), Json("30")}) {
        auto refused = call("local_network_status", Json{{"waitSecs", bad}});
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(
            refused.error_text().rfind("invalid args `waitSecs` for command `local_network_status`: ", 0),
            0u);
    }
}

TEST_F(LocalNetworkTest, SettingsOnlyExistOnMacos) {
    auto opened = call("open_local_network_settings");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error_text(), "Só existe no macOS");
}

}  // namespace
}  // namespace qv::local_network
