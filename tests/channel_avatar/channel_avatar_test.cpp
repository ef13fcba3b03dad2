/*
 * Checks how a channel's avatar address is looked up on Twitch, YouTube and Kick, with local TLS
 * servers in place of the three services. The fixture redirects the service addresses to its stub
 * servers, so a lookup runs its real path: tidy the typed name, send the request, read the reply,
 * and accept the address or return nothing. The tests look at both ends, the request a server
 * received and the value the caller gets. The page parser and the client's settings are tested
 * apart, without a server.
 */
#include "channel_avatar/channel_avatar.h"

#include <gtest/gtest.h>

#include "base/service_urls.h"
#include "support/stub_server.h"
#include "support/test_tls.h"
#include "twitch/gql.h"

namespace qv::channel_avatar {
namespace {

using testing::StubResponse;
using testing::StubServer;

TEST(ExtractOgImage, ReadsTheContentOfTheFirstOgImageTag) {
    struct Case {
        std::string_view page;
        std::optional<std::string> address;
    };
    // The order of property and content does not matter, but the property must match in full:
    // og:image:width is passed over and the next tag is taken. Entities such as &amp; come back
    // undecoded. Single quotes, a missing closing quote and a missing angle bracket on either side
    // all give no address.
    const Case cases[] = {
        {R"(<meta property="og:image" content="https://yt3.example/a.jpg">)", "https://yt3.example/a.jpg"},
        {R"(<head><meta content="https://yt3.example/b.jpg" property="og:image"></head>)",
         "https://yt3.example/b.jpg"},
        {R"(<meta property="og:image:width" content="900"><meta property="og:image" content="https://x/c">)",
         "https://x/c"},
        {R"(<meta property="og:image" content="https://x/a?w=1&amp;h=2">)", "https://x/a?w=1&amp;h=2"},
        {R"(<meta property="og:image" content='https://x/single'>)", std::nullopt},
        {R"(<meta property="og:image">)", std::nullopt},
        {R"(<meta property="og:image" content="https://x/unclosed>)", std::nullopt},
        {R"(meta property="og:image" content="https://x/no-open">)", std::nullopt},
        {R"(<meta property="og:image" content="https://x/no-close")", std::nullopt},
        {R"(<meta property="og:title" content="Nome">)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_og_image(c.page), c.address) << c.page;
}

TEST(AvatarHttpClient, LooksLikeTheBrowserWithTenSeconds) {
    const auto client = avatar_http_client();
    // The limit covers the whole request, not just the connection.
    EXPECT_EQ(client.options().timeouts.total, std::chrono::seconds(10));
    EXPECT_EQ(client.options().user_agent,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/126.0.0.0 Safari/537.36");
}

class AvatarLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The stub addresses are known once the servers exist, so the override text is put
        // together here and applied before a test sends its first request.
        const std::string overrides = R"({"twitch-gql":")" + gql.base_url() + R"(","youtube-web":")" +
                                      youtube.base_url() + R"(","kick-api":")" + kick.base_url() + R"("})";
        apply_service_url_overrides(overrides.c_str());
    }

    // Must stay above the servers, because each of them takes its identity from it while the
    // members are being built.
    testing::TrustedTestCa trust;
    StubServer gql{trust.server_identity()};
    StubServer youtube{trust.server_identity()};
    StubServer kick{trust.server_identity()};
    net::HttpClient client = avatar_http_client();
};

TEST_F(AvatarLookupTest, TwitchAsksGraphqlForTheLoginWithTheClientIdOnly) {
    gql.on("POST", "/gql",
           StubResponse::json(200, R"({"data":{"user":{"profileImageURL":"https://cdn.example/p.png"}}})"));
    // The blanks around the name are trimmed and the quote inside it is dropped, so the query
    // below asks for SomeOne.
    EXPECT_EQ(find_twitch_avatar(client, "  Some\"One  "), "https://cdn.example/p.png");

    auto requests = gql.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Json::parse(requests[0].body),
              Json({{"query", R"(query { user(login: "SomeOne") { profileImageURL(width: 150) } })"}}));
    EXPECT_EQ(requests[0].header("Client-ID"), std::string(twitch::twitch_client_id()));
    // The lookup identifies the program, not a user, so no token goes along.
    EXPECT_FALSE(requests[0].header("Authorization"));
}

TEST_F(AvatarLookupTest, TheLoginCannotLeaveItsGraphqlString) {
    gql.on("POST", "/gql", StubResponse::json(200, R"({"data":{"user":null}})"));
    // The typed text is a\") { x }. The quote is dropped and the backslash doubled, which leaves
    // a\\) { x } inside the string. A quote let through would end the string early, and a single
    // backslash would change the meaning of the character after it.
    EXPECT_EQ(find_twitch_avatar(client, "a\\\") { x }"), std::nullopt);
    const std::string query = Json::parse(gql.requests().at(0).body)["query"];
    EXPECT_EQ(query, R"(query { user(login: "a\\) { x }") { profileImageURL(width: 150) } })");
}

TEST_F(AvatarLookupTest, YoutubeReadsTheChannelPageWithoutTheAtSigns) {
    youtube.on("GET", "/@Nome",
               StubResponse::text(200, R"(<meta content="https://yt3.example/n.jpg" property="og:image">)",
                                  "text/html"));
    EXPECT_EQ(find_youtube_avatar(client, " @@Nome "), "https://yt3.example/n.jpg");
    // Both typed at signs and the blanks are removed, then one at sign is put back for the path.
    EXPECT_EQ(youtube.requests().at(0).target, "/@Nome");
}

TEST_F(AvatarLookupTest, KickAsksForTheLowerCasedHandlePercentEncoded) {
    kick.on("GET", "/api/v2/channels/someone",
            StubResponse::json(200, R"({"user":{"profile_pic":"https://files.example/k.webp"}})"));
    EXPECT_EQ(find_kick_avatar(client, " SomeOne "), "https://files.example/k.webp");
    // No route is set for this handle, but the stub still records the request, which is what the
    // next check reads.
    EXPECT_EQ(find_kick_avatar(client, "ÉCLAIR"), std::nullopt);  // 404
    // Lower-casing reaches beyond ASCII: É becomes é, whose UTF-8 bytes C3 A9 are then
    // percent-encoded.
    EXPECT_EQ(kick.requests().at(1).target, "/api/v2/channels/%C3%A9clair");
}

TEST_F(AvatarLookupTest, AnythingButAnHttpsAddressIsNoAddress) {
    struct Case {
        StubResponse answer;
        const char* why;
    };
    // The scheme must be lower-case https with its colon and slashes. Replies of the wrong shape,
    // down to a body that is not JSON, end as no address and not as an exception. The last reply
    // holds a good address, so its status alone rules it out.
    const Case cases[] = {
        {StubResponse::json(200, R"({"user":{"profile_pic":"http://files.example/k.webp"}})"), "http"},
        {StubResponse::json(200, R"({"user":{"profile_pic":"//files.example/k.webp"}})"), "no scheme"},
        {StubResponse::json(200, R"({"user":{"profile_pic":"HTTPS://files.example/k.webp"}})"), "case"},
        {StubResponse::json(200, R"({"user":{"profile_pic":7}})"), "not a text"},
        {StubResponse::json(200, R"({"user":null})"), "no user"},
        {StubResponse::json(200, R"({})"), "no user object"},
        {StubResponse::json(200, R"([1])"), "not an object"},
        {StubResponse::text(200, "<html>"), "not JSON"},
        {StubResponse::json(500, R"({"user":{"profile_pic":"https://files.example/k.webp"}})"), "status"},
    };
    for (const auto& c : cases) {
        kick.on("GET", "/api/v2/channels/x", c.answer);
        EXPECT_EQ(find_kick_avatar(client, "x"), std::nullopt) << c.why;
    }
    gql.on("POST", "/gql", StubResponse::json(200, R"({"data":{"user":null}})"));
    EXPECT_EQ(find_twitch_avatar(client, "x"), std::nullopt);
    // The tag has a form that extract_og_image reads in its own test, so it is the http scheme
    // that gets this address refused.
    youtube.on("GET", "/@x", StubResponse::text(200, R"(<meta property="og:image" content="http://a/b">)"));
    EXPECT_EQ(find_youtube_avatar(client, "x"), std::nullopt);
}

}  // namespace
}  // namespace qv::channel_avatar
