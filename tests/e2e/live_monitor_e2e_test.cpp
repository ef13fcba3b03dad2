// The followed channels in the real program: the list survives a restart, and pictures come from the
// platforms' stand-ins.
#include <gtest/gtest.h>

#include "e2e/app_fixture.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::e2e {
namespace {

using qv::testing::StubResponse;

class LiveMonitorAppTest : public AppTest {
  protected:
    void start_with_stand_ins() {
        start({{"SSL_CERT_FILE", trust.ca_file().string()},
               {"QV_SERVICE_URLS", R"({"account":"http://127.0.0.1:9","zernio":"http://127.0.0.1:9",)"
                                   R"("twitch-gql":")" +
                                       kick.base_url() + R"(","kick-api":")" + kick.base_url() +
                                       R"(","youtube-web":")" + kick.base_url() + R"("})"}});
    }
    Json channels() { return session->execute("return window.core.invoke('get_live_monitor')").value; }

    qv::testing::TrustedTestCa trust;
    qv::testing::StubServer kick{trust.server_identity()};
};

TEST_F(LiveMonitorAppTest, TheChannelListSurvivesARestart) {
    // Written before the switches for chat commands existed.
    qv::testing::write_test_file(
        data_root() / "live_monitor.json",
        R"([{"id":"4a0f7c1e-2b3d-4e5f-8a9b-0c1d2e3f4a5b","platform":"twitch","handle":"Antigo",)"
        R"("url":"https://www.twitch.tv/Antigo","label":"Antigo","enabled":true,"status":"offline"}])");
    kick.on("GET", "/api/v2/channels/canal",
            StubResponse::json(200, R"({"user":{"profile_pic":"https://files.example/k.webp"}})"));

    // Offline to every probe, so the stored status holds whenever the monitor's first pass comes.
    qv::testing::write_test_file(data_root() / "tools" / "yt-dlp", "#!/bin/sh\nexit 1\n");
    fs::permissions(data_root() / "tools" / "yt-dlp", fs::perms(0755));
    start_with_stand_ins();
    Json listed = channels();
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0]["clipCommands"], true);
    EXPECT_EQ(listed[0]["markCommands"], true);
    EXPECT_EQ(listed[0]["status"], "offline");

    Json added = session
                     ->execute(
                         "return window.core.invoke('add_monitored_channel', {platform: 'kick', input: "
                         "'https://kick.com/CaNaL/', recordChat: true, clipCommands: false, "
                         "markCommands: true, maxHeight: 720})")
                     .value;
    ASSERT_EQ(added["handle"], "CaNaL") << added.dump();
    ASSERT_TRUE(session->wait_until(
        "return window.core.invoke('get_live_monitor').then(list => list[1].avatarUrl === "
        "'https://files.example/k.webp')",
        15000));
    // Switched off, neither channel is probed by the monitor's first pass after the restart.
    for (const char* index : {"0", "1"})
        session->execute(std::string("return window.core.invoke('get_live_monitor').then(list => "
                                     "window.core.invoke('toggle_monitored_channel', {id: list[") +
                         index + "].id}))");
    const Json before_restart = channels();

    start_with_stand_ins();
    EXPECT_EQ(channels(), before_restart);
    EXPECT_EQ(before_restart[1]["url"], "https://kick.com/CaNaL");
    EXPECT_EQ(before_restart[1]["recordChat"], true);
    EXPECT_EQ(before_restart[1]["clipCommands"], false);
    // The driver hands objects back with their keys in an order of its own.
    const nlohmann::json stored = Json::parse(qv::testing::read_test_file(data_root() / "live_monitor.json"));
    EXPECT_EQ(stored, nlohmann::json(before_restart));
}

TEST_F(LiveMonitorAppTest, TheMonitorProbesAStoredChannelSoonAfterStart) {
    qv::testing::write_test_file(
        data_root() / "live_monitor.json",
        R"([{"id":"4a0f7c1e-2b3d-4e5f-8a9b-0c1d2e3f4a5b","platform":"twitch","handle":"Canal",)"
        R"("url":"https://www.twitch.tv/Canal","label":"Canal","enabled":true,"status":"offline",)"
        R"("avatarCheckedAt":4102444800}])");
    start_with_stand_ins();
    // The first pass comes 3 s after start; a missed one is followed by the next a minute later.
    session->execute(
        "window.__progress = []; window.core.listen('live-monitor://progress', p => "
        "window.__progress.push(JSON.stringify(p))); return true;");
    ASSERT_TRUE(session->wait_until("return window.__progress.length > 0", 75000));
    // As the page received it, keys in their order.
    EXPECT_EQ(session->execute("return window.__progress[0]").value,
              R"({"justChecked":"4a0f7c1e-2b3d-4e5f-8a9b-0c1d2e3f4a5b",)"
              R"("nextUp":"4a0f7c1e-2b3d-4e5f-8a9b-0c1d2e3f4a5b","secondsUntilNext":60})");
    // No yt-dlp in the tools folder: the probe's error is kept on the channel.
    ASSERT_TRUE(session->wait_until(
        "return window.core.invoke('get_live_monitor').then(list => list[0].status === 'error')", 15000));
    const Json listed = channels();
    EXPECT_EQ(listed[0]["lastError"],
              "Dependência 'yt-dlp' não encontrada. Abra Configurações → Sistema para instalar.");
    EXPECT_TRUE(listed[0]["lastCheckedAt"].is_number_integer());
}

}  // namespace
}  // namespace qv::e2e
