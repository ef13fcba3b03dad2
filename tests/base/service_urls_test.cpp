/*
 * Checks the table of service addresses and the JSON overrides that redirect entries of it. An
 * override is taken only when its scheme fits that of the service; otherwise the key is named on
 * stderr and the former address stays. Accepted overrides remain in force after the call, so each
 * test reads the defaults of its own keys before it replaces them.
 */
#include "base/service_urls.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ServiceUrls, StandInsKeepTheSchemeFamilyOfTheirService) {
    EXPECT_EQ(service_url("kick-realtime-ws"), "wss://websockets.kick.com");
    EXPECT_EQ(service_url("kick-realtime"), "https://web.kick.com");
    ::testing::internal::CaptureStderr();
    apply_service_url_overrides(
        R"({"kick-realtime-ws":"https://127.0.0.1:5","kick-realtime":"wss://127.0.0.1:6"})");
    const std::string refused = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(refused.find("kick-realtime-ws"), std::string::npos);
    // The trailing blank matters: without it the search would also match inside "kick-realtime-ws"
    // and prove nothing about the shorter key.
    EXPECT_NE(refused.find("kick-realtime "), std::string::npos);
    EXPECT_EQ(service_url("kick-realtime-ws"), "wss://websockets.kick.com");
    EXPECT_EQ(service_url("kick-realtime"), "https://web.kick.com");

    ::testing::internal::CaptureStderr();
    // Entries are judged one by one: the two fitting ones apply although the third is refused. The
    // final slash of an address is dropped.
    apply_service_url_overrides(
        R"({"kick-realtime-ws":"wss://127.0.0.1:5/","kick-realtime":"https://127.0.0.1:6","kick-api":"wss://127.0.0.1:7"})");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("kick-api"), std::string::npos);
    EXPECT_EQ(service_url("kick-realtime-ws"), "wss://127.0.0.1:5");
    EXPECT_EQ(service_url("kick-realtime"), "https://127.0.0.1:6");
    EXPECT_EQ(service_url("kick-api"), "https://kick.com");
}

TEST(ServiceUrls, TwitchChatTakesOnlyASecureWebSocketStandIn) {
    EXPECT_EQ(service_url("twitch-irc"), "wss://irc-ws.chat.twitch.tv");
    ::testing::internal::CaptureStderr();
    apply_service_url_overrides(R"({"twitch-irc":"https://127.0.0.1:8"})");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("twitch-irc"), std::string::npos);
    EXPECT_EQ(service_url("twitch-irc"), "wss://irc-ws.chat.twitch.tv");
    // An earlier refusal does not block the key for a later, fitting override.
    apply_service_url_overrides(R"({"twitch-irc":"wss://127.0.0.1:8/"})");
    EXPECT_EQ(service_url("twitch-irc"), "wss://127.0.0.1:8");
}

TEST(ServiceUrls, EmoteServicesHaveTheirOwnKeys) {
    EXPECT_EQ(service_url("7tv-api"), "https://7tv.io");
    EXPECT_EQ(service_url("bttv-api"), "https://api.betterttv.net");
    // Plain http may stand in for an https service, since both are of the same family.
    apply_service_url_overrides(R"({"7tv-api":"http://127.0.0.1:9/"})");
    EXPECT_EQ(service_url("7tv-api"), "http://127.0.0.1:9");
}

}  // namespace
}  // namespace qv
