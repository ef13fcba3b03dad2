// The interface's own Twitch chat connection in the real program: the page policy admits the chat
// server's secure WebSocket, and under automation the page gets the loopback stand-in's address.
#include <gtest/gtest.h>

#include <string>

#include "e2e/app_fixture.h"
#include "e2e/webdriver.h"
#include "support/test_tls.h"
#include "support/wss_peer.h"

namespace qv::e2e {
namespace {

// Opens a socket as the Twitch reader does and answers what became of it.
const char* kOpenChat = R"JS(
const url = arguments[0] || window.__qvServiceUrls['twitch-irc'];
return new Promise((resolve) => {
  let ws;
  try {
    ws = new WebSocket(url);
  } catch (error) {
    resolve('blocked: ' + error.name);
    return;
  }
  ws.onopen = () => {
    for (const line of ['CAP REQ :twitch.tv/tags twitch.tv/commands', 'PASS QUARTZVELD', 'NICK justinfan12345', 'JOIN #foo'])
      ws.send(line);
  };
  ws.onmessage = (message) => resolve('got ' + message.data);
  ws.onerror = () => resolve('refused');
  setTimeout(() => resolve('timeout'), 10000);
});
)JS";

TEST_F(AppTest, TheTwitchChatReaderReachesItsLoopbackPeerThroughThePagePolicy) {
    qv::testing::TrustedTestCa trust;
    qv::testing::WssPeer peer(trust.server_identity());
    qv::testing::WssPeer stranger(trust.server_identity());
    peer.set_responder([](const std::string& text) {
        return text.starts_with("JOIN ")
                   ? std::vector<std::string>{":tmi.twitch.tv 001 justinfan12345 :Welcome"}
                   : std::vector<std::string>{};
    });
    // The page cannot check the throwaway certificate; the driver lets it through.
    start({{"QV_SERVICE_URLS", R"({"twitch-irc":")" + peer.base_url() + R"("})"}}, true);

    EXPECT_EQ(session->execute("return window.__qvServiceUrls['twitch-irc']").value, peer.base_url());
    EXPECT_EQ(session->execute(kOpenChat).value, "got :tmi.twitch.tv 001 justinfan12345 :Welcome");
    std::vector<std::string> texts;
    for (const auto& frame : peer.frames())
        if (frame.kind == qv::testing::PeerFrame::Kind::Text) texts.push_back(frame.data);
    EXPECT_EQ(texts, (std::vector<std::string>{"CAP REQ :twitch.tv/tags twitch.tv/commands",
                                               "PASS QUARTZVELD", "NICK justinfan12345", "JOIN #foo"}));
    // Any other WebSocket origin stays closed to the page.
    EXPECT_EQ(session->execute(kOpenChat, Json::array({stranger.base_url()})).value,
              "blocked: SecurityError");
    EXPECT_EQ(stranger.connection_count(), 0u);
}

}  // namespace
}  // namespace qv::e2e
