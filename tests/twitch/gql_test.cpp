/*
 * Checks how a value is quoted for a GraphQL query and how a query is posted, answered and
 * refused. The fixture points the service address at a local HTTPS stub before each test, so a
 * query passes through the real HTTP client. Replies are registered first, then the call is made
 * and the recorded requests are compared.
 */
#include "twitch/gql.h"

#include <gtest/gtest.h>

#include "base/service_urls.h"
#include "support/stub_server.h"
#include "support/test_tls.h"

namespace qv::twitch {
namespace {

using testing::StubResponse;
using testing::StubServer;

// A backslash is escaped as well as a quote: if only the quote were, the input a\" would become
// a\\" and the string would end there. Control characters, 0x7F included, turn into escapes, valid
// UTF-8 passes through, and a byte that isn't valid UTF-8 becomes U+FFFD.
TEST(GraphqlString, EscapesEverythingThatCouldEndTheString) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"somechannel", R"("somechannel")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\")", R"("a\\\"")"},
        {"x\ny\tz\r", R"("x\ny\tz\r")"},
        {std::string_view("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
        {"canal ç", "\"canal ç\""},
        {"\xff", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(graphql_string(c.in), c.out) << c.in;
}

class TwitchGqlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string overrides = R"({"twitch-gql":")" + gql.base_url() + R"("})";
        apply_service_url_overrides(overrides.c_str());
    }

    testing::TrustedTestCa trust;
    StubServer gql{trust.server_identity()};
};

TEST_F(TwitchGqlTest, PostsTheQueryWithTheClientIdAndBrowserAgent) {
    gql.on("POST", "/gql", StubResponse::json(200, R"({"data":{"ok":1}})"));
    auto answer = query_twitch_gql("query { ok }");
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(*answer, Json::parse(R"({"data":{"ok":1}})"));

    auto requests = gql.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Json::parse(requests[0].body), Json({{"query", "query { ok }"}}));
    EXPECT_EQ(requests[0].header("Client-ID"), "p4vq8rz2mwk6tn1sj9hd3xy7cbl5fg");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/126.0.0.0 Safari/537.36");
}

// Covers a bad status, a body that isn't JSON and a connection that drops. The last two texts end
// in a varying detail, so only their fixed beginning is compared.
TEST_F(TwitchGqlTest, FailuresCarryTheirTexts) {
    gql.on("POST", "/gql", StubResponse::json(503, "{}"));
    EXPECT_EQ(query_twitch_gql("q").error_text(), "Twitch respondeu HTTP 503 Service Unavailable");

    gql.on("POST", "/gql", StubResponse::json(200, "<html>"));
    EXPECT_TRUE(query_twitch_gql("q").error_text().starts_with("Resposta inesperada da Twitch: "));

    StubResponse hang_up;
    hang_up.hang_up = true;
    gql.on("POST", "/gql", hang_up);
    EXPECT_TRUE(query_twitch_gql("q").error_text().starts_with("Erro ao consultar a Twitch: "));
}

// A 307 keeps the method and body, so a followed redirect would reach the plain HTTP server as a
// POST that it is ready to answer. Its count of zero shows that the refusal comes before anything
// is sent.
TEST_F(TwitchGqlTest, RedirectsLeaveOnlyForTheSameHostOverHttps) {
    StubServer plain;
    gql.on("POST", "/gql", StubResponse::redirect(307, plain.url("/gql")));
    plain.on("POST", "/gql", StubResponse::json(200, "{}"));
    EXPECT_TRUE(query_twitch_gql("q").error_text().starts_with("Erro ao consultar a Twitch: "));
    EXPECT_EQ(plain.request_count(), 0u);
}

TEST(TwitchClipPage, IsTheSlugUnderTheClipsHost) {
    EXPECT_EQ(twitch_clip_page_url("FunnySlug-abc"), "https://clips.twitch.tv/FunnySlug-abc");
}

}  // namespace
}  // namespace qv::twitch
