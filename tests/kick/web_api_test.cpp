#include "kick/web_api.h"

#include <gtest/gtest.h>

#include "kick_stand_in.h"
#include "support/temp_dir.h"

namespace qv::kick {
namespace {

using testing::StubResponse;

constexpr std::string_view kBrowserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 "
    "Safari/537.36";

using KickWebApiTest = KickStandIn;

TEST_F(KickWebApiTest, JsonRequestsSendTheBrowserAgentAndAskForJson) {
    web.on("GET", "/api/v2/channels/some%20channel", StubResponse::json(200, R"({"slug":"x"})"));
    auto document = kick_get_json(kick_channel_api_url("some channel", hosts()), hosts());
    ASSERT_TRUE(document) << document.error_text();
    EXPECT_EQ(*document, Json({{"slug", "x"}}));

    // The byte ff is not valid UTF-8 and comes back as U+FFFD, the three bytes EF BF BD.
    web.on("GET", "/page", StubResponse::text(200, "ol\xff"));
    auto text = kick_get_text(web.url("/page"), hosts());
    ASSERT_TRUE(text) << text.error_text();
    EXPECT_EQ(*text, "ol\xEF\xBF\xBD");

    auto requests = web.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("User-Agent"), kBrowserAgent);
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[1].header("User-Agent"), kBrowserAgent);
    EXPECT_NE(requests[1].header("Accept"), "application/json");
}

TEST_F(KickWebApiTest, RefusalsCarryTheStartOfTheBodyCutAtAWholeCharacter) {
    const std::string ascii119(119, 'a');
    struct Case {
        int status;
        std::string body;
        std::string json_text;
    };
    // A body is trimmed and at most its first 120 bytes are kept: 119 letters plus b fill that
    // exactly, and the é after them is left out whole. A blank body leaves the message without its
    // colon.
    const Case cases[] = {
        {404, "  Canal sumiu \n", "A Kick recusou a consulta: Canal sumiu"},
        {500, " \r\n ", "A Kick recusou a consulta"},
        {403, "", "A Kick recusou a consulta"},
        // "é" takes bytes 119 and 120: the cut falls inside it, so it goes.
        {403, ascii119 + "é" + "resto", "A Kick recusou a consulta: " + ascii119},
        {403, ascii119 + "b" + "é", "A Kick recusou a consulta: " + ascii119 + "b"},
        {429, "bad \xff byte", "A Kick recusou a consulta: bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        web.on("GET", "/refused", StubResponse::text(c.status, c.body));
        EXPECT_EQ(kick_get_json(web.url("/refused"), hosts()).error_text(), c.json_text) << c.body;
        // The text variant does not repeat the body.
        EXPECT_EQ(kick_get_text(web.url("/refused"), hosts()).error_text(), "A Kick recusou a consulta");
    }
}

TEST_F(KickWebApiTest, AnAnswerThatIsNotJsonIsUnexpected) {
    web.on("GET", "/html", StubResponse::text(200, "<html></html>", "text/html"));
    auto document = kick_get_json(web.url("/html"), hosts());
    EXPECT_TRUE(document.error_text().starts_with("Resposta inesperada da Kick: ")) << document.error_text();
}

TEST_F(KickWebApiTest, OnlyHttpsAddressesOnKickHostsAreRequested) {
    const std::string port = std::to_string(web.port());
    for (const std::string& address :
         std::vector<std::string>{"https://example.com/x", "http://127.0.0.1:" + port + "/x", "-o/tmp/out",
                                  "file:///etc/passwd", "https://127.0.0.1.evil.com/x"}) {
        EXPECT_EQ(kick_get_text(address, hosts()).error_text(), "Endereço fora da Kick") << address;
        EXPECT_EQ(kick_get_json(address, hosts()).error_text(), "Endereço fora da Kick") << address;
    }
    EXPECT_EQ(web.request_count(), 0u);
}

TEST_F(KickWebApiTest, CurlDoesNotExpandPatternsInTheAddress) {
    // Expanded by curl, [1-2]{x,y} would become 2 x 2 = 4 addresses. The brackets and braces must
    // arrive percent-encoded in a single request.
    web.on("GET", "/p/a%5B1-2%5D%7Bx,y%7D", StubResponse::text(200, "one"));
    auto text = kick_get_text(web.url("/p/a[1-2]{x,y}"), hosts());
    ASSERT_TRUE(text) << text.error_text();
    EXPECT_EQ(*text, "one");
    EXPECT_EQ(web.request_count(), 1u);
}

TEST_F(KickWebApiTest, RedirectsAreNotFollowed) {
    // This server shows an identity from the same test CA, so a missing request cannot be put down
    // to a refused certificate.
    testing::StubServer elsewhere{trust.server_identity()};
    elsewhere.on("GET", "/x", StubResponse::json(200, "{}"));
    web.on("GET", "/moved", StubResponse::redirect(302, elsewhere.url("/x")));
    EXPECT_FALSE(kick_get_json(web.url("/moved"), hosts()));
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

TEST_F(KickWebApiTest, WithoutCurlTheSystemSaysWhy) {
    // PATH names an empty directory, so curl cannot be found. The directory is declared first and
    // therefore outlives the variable that points to it.
    testing::TempDir empty;
    testing::ScopedEnv path("PATH", empty.path().string());
    EXPECT_EQ(kick_get_json(web.url("/x"), hosts()).error_text(),
              "Não foi possível falar com a Kick (curl indisponível): No such file or directory");
    EXPECT_EQ(kick_get_text(web.url("/x"), hosts()).error_text(),
              "Não foi possível falar com a Kick: No such file or directory");
}

}  // namespace
}  // namespace qv::kick
