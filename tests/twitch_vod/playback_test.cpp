/*
 * Checks how a live channel or a recorded video is turned into a playlist address. The commands
 * clean the name or id, ask the GraphQL stub for an access token, check the answer step by step
 * and build an address on the playlist service with the token encoded. Success also opens that
 * service's host, so that the media proxy may fetch from it; a failure must leave the host set
 * empty. The fixture holds the host set, the saved user token and both stub servers, so calls
 * within one test build on each other.
 */
#include "twitch_vod/playback.h"

#include <gtest/gtest.h>

#include "net/url_text.h"
#include "twitch/gql.h"
#include "twitch_stand_in.h"

namespace qv::twitch_vod {
namespace {

using testing::StubResponse;

// JSON text full of braces, quotes, colons and commas, so a token that goes into the address
// without encoding is noticed.
constexpr std::string_view kToken =
    R"({"channel":"mixedcase","expires":1,"authorization":{"forbidden":false}})";

// The token value is placed as a string, so its JSON is escaped inside the outer JSON, and the
// stream object marks the channel as on air. The default signature lets a test vary the token
// alone.
std::string live_answer(std::string_view token_value, std::string_view signature = "0123abcdef") {
    Json answer = {{"data",
                    {{"user", {{"stream", {{"id", "42"}}}}},
                     {"streamPlaybackAccessToken", {{"value", token_value}, {"signature", signature}}}}}};
    return answer.dump();
}

// A video answer has no user or stream part, as there is no on-air check for videos.
std::string vod_answer(std::string_view token_value, std::string_view signature = "0123abcdef") {
    Json answer = {
        {"data", {{"videoPlaybackAccessToken", {{"value", token_value}, {"signature", signature}}}}}};
    return answer.dump();
}

std::string query_of(const testing::RecordedRequest& request) {
    return Json::parse(request.body).at("query").get<std::string>();
}

using TwitchPlaybackTest = TwitchStandIn;

// Blanks are trimmed, leading @ signs dropped and capitals lowered, so "  @@MixedCase " is asked
// for as "mixedcase" in both the query and the address.
TEST_F(TwitchPlaybackTest, ALiveChannelGivesItsPlaylistAddressWithTheTokenEncoded) {
    gql.on("POST", "/gql", StubResponse::json(200, live_answer(kToken)));
    auto answer = call("twitch_live_media", {{"channel", "  @@MixedCase "}});
    ASSERT_TRUE(answer) << answer.error_text();
    const std::string url = answer->get<std::string>();

    ASSERT_EQ(kPlayerQuery.size(), 110u);
    const std::string head =
        usher.base_url() + "/api/v2/channel/hls/mixedcase.m3u8?" + std::string(kPlayerQuery) + "&p=";
    ASSERT_TRUE(url.starts_with(head)) << url;
    // The value of p changes between calls, so it is cut out at the next ampersand and checked by
    // its form: one to nine digits. What follows it is fixed and compared exactly.
    const std::string rest = url.substr(head.size());
    const std::size_t amp = rest.find('&');
    const std::string p = rest.substr(0, amp);
    EXPECT_FALSE(p.empty());
    EXPECT_LE(p.size(), 9u);
    EXPECT_EQ(p.find_first_not_of("0123456789"), std::string::npos) << p;
    EXPECT_EQ(rest.substr(amp), "&token=" + net::percent_encode(kToken) + "&sig=0123abcdef");
    for (std::string_view raw : {"{", "}", "\"", ":", ","})
        EXPECT_EQ(rest.find(raw), std::string::npos) << raw;
    for (std::string_view coded : {"%7B", "%7D", "%22", "%3A", "%2C"})
        EXPECT_NE(rest.find(coded), std::string::npos);

    auto requests = gql.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string query = query_of(requests[0]);
    EXPECT_NE(query.find(R"(user(login: "mixedcase"))"), std::string::npos) << query;
    EXPECT_NE(query.find(R"(streamPlaybackAccessToken(channelName: "mixedcase", params: {platform: "web", )"
                         R"(playerBackend: "mediaplayer", playerType: "site"}))"),
              std::string::npos)
        << query;
    EXPECT_LT(query.find("user("), query.find("streamPlaybackAccessToken("));
    // Without a saved token the request carries the client id alone.
    EXPECT_EQ(requests[0].header("Client-ID"), std::string(twitch::twitch_client_id()));
    EXPECT_FALSE(requests[0].header("Authorization"));
    // The stub playlist service runs on this address, and its host must be open before the proxy
    // can fetch the playlist.
    EXPECT_TRUE(is_twitch_host_allowed(hosts(), "127.0.0.1"));
}

// The redirect is followed, as the address answer depends on the second server's reply. The client
// id travels along, but the user's token stays with the first origin, where even a different port
// counts as another one.
TEST_F(TwitchPlaybackTest, TheSavedTokenGoesOnlyToTheGraphqlHost) {
    saved_token = "s3cr3t";
    // A redirect to another origin (same host, other port) must not carry the token along.
    gql.on("POST", "/gql", StubResponse::redirect(307, usher.url("/gql")));
    usher.on("POST", "/gql", StubResponse::json(200, vod_answer("{}")));
    auto answer = call("twitch_vod_media", {{"videoId", "v1"}});
    ASSERT_TRUE(answer) << answer.error_text();
    ASSERT_EQ(gql.requests().size(), 1u);
    EXPECT_EQ(gql.requests()[0].header("Authorization"), "OAuth s3cr3t");
    ASSERT_EQ(usher.requests().size(), 1u);
    EXPECT_FALSE(usher.requests()[0].header("Authorization"));
    EXPECT_EQ(usher.requests()[0].header("Client-ID"), std::string(twitch::twitch_client_id()));
}

// The order is user, stream, token field, value, signature, and then what the token itself says.
// An absent token field and a null one differ: the first means access wasn't granted, the second
// that there is no token. Inside the token, a forbidden mark is judged before the region, so the
// case with both gives the first text.
TEST_F(TwitchPlaybackTest, LiveAnswersAreCheckedInOrderAndAFailureOpensNoHost) {
    struct Case {
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {R"({"data":{"user":null,"streamPlaybackAccessToken":{"value":"{}","signature":"s"}}})",
         "Canal não encontrado"},
        {R"({"data":{}})", "Canal não encontrado"},
        {R"({"data":{"user":{"stream":null},"streamPlaybackAccessToken":null}})", "O canal não está no ar"},
        {R"({"data":{"user":{}}})", "O canal não está no ar"},
        {R"({"data":{"user":{"stream":{"id":"1"}}}})", "A Twitch não liberou esta transmissão"},
        {R"({"data":{"user":{"stream":{"id":"1"}},"streamPlaybackAccessToken":null}})",
         "Sem token para esta transmissão"},
        {R"({"data":{"user":{"stream":{"id":"1"}},"streamPlaybackAccessToken":{"value":1,"signature":"s"}}})",
         "Sem token para esta transmissão"},
        {R"({"data":{"user":{"stream":{"id":"1"}},"streamPlaybackAccessToken":{"value":"{}"}}})",
         "Sem assinatura para esta transmissão"},
        {live_answer(R"({"authorization":{"forbidden":true},"geoblock_reason":"BR"})"),
         "A Twitch não liberou esta transmissão"},
        {live_answer(R"({"authorization":{"forbidden":false},"geoblock_reason":"BR"})"),
         "Transmissão bloqueada na sua região"},
    };
    for (const auto& c : cases) {
        gql.on("POST", "/gql", StubResponse::json(200, c.body));
        EXPECT_EQ(call("twitch_live_media", {{"channel", "somechannel"}}).error_text(), c.expected) << c.body;
    }
    gql.on("POST", "/gql", StubResponse::json(404, "{}"));
    EXPECT_EQ(call("twitch_live_media", {{"channel", "somechannel"}}).error_text(),
              "Twitch respondeu HTTP 404 Not Found");
    gql.on("POST", "/gql", StubResponse::json(200, "{not json"));
    EXPECT_TRUE(call("twitch_live_media", {{"channel", "somechannel"}})
                    .error_text()
                    .starts_with("Resposta inesperada da Twitch: "));
    // None of the failures so far may have opened the playlist host, so this has to come before
    // the successful calls below.
    EXPECT_TRUE(hosts().hosts.empty());

    // A token that is not JSON, or names an empty region, says nothing against the stream.
    for (std::string value : {"not json at all", R"({"geoblock_reason":""})"}) {
        gql.on("POST", "/gql", StubResponse::json(200, live_answer(value)));
        auto answer = call("twitch_live_media", {{"channel", "somechannel"}});
        ASSERT_TRUE(answer) << value << ": " << answer.error_text();
        // The token is passed on exactly as received, even when it can't be parsed as JSON.
        EXPECT_TRUE(
            answer->get<std::string>().ends_with("&token=" + net::percent_encode(value) + "&sig=0123abcdef"));
    }
    // Two successful calls open the same host, which is stored once.
    EXPECT_EQ(hosts().hosts.size(), 1u);
}

// After trimming and removing the prefix something must remain: "@@" and "v" leave nothing. A
// hyphen, an inner blank or a letter outside ASCII refuses a channel. A video id must then be
// digits alone, and a capital V isn't taken as a prefix, so "V12345" fails.
TEST_F(TwitchPlaybackTest, BadChannelsAndVideoIdsAreRefusedBeforeAnyRequest) {
    for (std::string channel : {"a-b", "a b", "é", "@@", "", "  "})
        EXPECT_EQ(call("twitch_live_media", {{"channel", channel}}).error_text(), "Canal inválido")
            << channel;
    for (std::string id : {"V12345", "", "12a", "v", " v-1"})
        EXPECT_EQ(call("twitch_vod_media", {{"videoId", id}}).error_text(), "VOD inválido") << id;
    EXPECT_EQ(gql.request_count(), 0u);
}

// The three forms lead to id 12345, since blanks and any number of leading small v's are removed.
// A video address has no changing p value, so it can be compared whole.
TEST_F(TwitchPlaybackTest, AVideoGivesItsPlaylistAddress) {
    gql.on("POST", "/gql", StubResponse::json(200, vod_answer(kToken, "feed01")));
    for (std::string id : {"v12345", "vv12345", " 12345 "}) {
        auto answer = call("twitch_vod_media", {{"videoId", id}});
        ASSERT_TRUE(answer) << answer.error_text();
        EXPECT_EQ(answer->get<std::string>(),
                  usher.base_url() + "/vod/12345.m3u8?" + std::string(kPlayerQuery) +
                      "&nauth=" + net::percent_encode(kToken) + "&nauthsig=feed01");
        // The stub keeps earlier requests across the loop, so the last one belongs to the current
        // id.
        const std::string query = query_of(gql.requests().back());
        EXPECT_NE(query.find(R"(videoPlaybackAccessToken(id: "12345", params: {platform: "web", )"),
                  std::string::npos)
            << query;
    }
    EXPECT_EQ(hosts().hosts.size(), 1u);
}

// The token field comes first, then its value, then its signature. As with live channels, an
// absent field means access wasn't granted and a null one means there is no token.
TEST_F(TwitchPlaybackTest, VideoAnswersAreCheckedInOrder) {
    struct Case {
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {R"({"data":{}})", "A Twitch não liberou esta VOD"},
        {R"({"data":{"videoPlaybackAccessToken":null}})", "Sem token para esta VOD"},
        {R"({"data":{"videoPlaybackAccessToken":{"signature":"s"}}})", "Sem token para esta VOD"},
        {R"({"data":{"videoPlaybackAccessToken":{"value":"v","signature":null}}})",
         "Sem assinatura para esta VOD"},
    };
    for (const auto& c : cases) {
        gql.on("POST", "/gql", StubResponse::json(200, c.body));
        EXPECT_EQ(call("twitch_vod_media", {{"videoId", "1"}}).error_text(), c.expected) << c.body;
    }
    EXPECT_TRUE(hosts().hosts.empty());
}

// 999,999,999 is the largest nine-digit number, the same bound the live test sets on the length of
// p.
TEST(PlaylistCacheBuster, HasAtMostNineDigits) {
    EXPECT_LE(playlist_cache_buster(), 999'999'999u);
}

}  // namespace
}  // namespace qv::twitch_vod
