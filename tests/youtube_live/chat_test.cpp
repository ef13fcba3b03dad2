// The chat reader against a loopback stand-in of the site: the pop-out page and the web API answer in
// the platform's own shapes, refusals included.
#include "youtube_live/chat.h"

#include <gtest/gtest.h>

#include "base/sorted_json.h"
#include "site_fixture.h"
#include "youtube_live/innertube.h"

namespace qv::youtube_live {
namespace {

using testing::StubResponse;

// An empty token leaves "continuation" out altogether, giving a menu entry that exists but has
// nothing to read from.
std::string selector_entry(const std::string& token) {
    Json entry = {{"title", "Chat"}};
    if (!token.empty()) entry["continuation"] = {{"reloadContinuationData", {{"continuation", token}}}};
    return dump_compact(entry);
}

// The entries arrive as JSON text already joined by commas. The "note" after the header holds a
// closing brace inside a string, so a scraper that counted braces without skipping strings would
// cut the object short.
std::string chat_data(const std::string& entries) {
    return R"({"contents":{"liveChatRenderer":{"header":{"liveChatHeaderRenderer":{"viewSelector":)"
           R"({"sortFilterSubMenuRenderer":{"subMenuItems":[)" +
           entries + R"(]}}}},"note":"a } in a string"}}})";
}

// These values turn up again as key=K in the poll's query and as WEB and V in its body, so the
// expected requests below depend on them.
const LiveChatContext kContext{"K", "WEB", "V"};

TEST(YoutubeChat, OpeningAnswersTheContextAndTheSecondSelectorToken) {
    YoutubeSite site;
    site.server.on(
        "GET", "/live_chat",
        StubResponse::text(200,
                           youtube_page(chat_data(selector_entry("TOP") + "," + selector_entry("C")), "",
                                        innertube_config("K", "WEB", "V")),
                           "text/html"));
    // The menu offers TOP first and C second under the same title, so it is the position that
    // makes C the answer.
    auto answer = open_live_chat("abc-def_123");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(*answer,
              R"({"context":{"apiKey":"K","clientName":"WEB","clientVersion":"V"},"continuation":"C"})");
    const auto request = site.server.requests().at(0);
    EXPECT_EQ(request.query, "is_popout=1&v=abc-def_123&hl=en&persist_hl=1");
    EXPECT_EQ(request.header("Cookie"), "SOCS=CAI;");
}

TEST(YoutubeChat, OpeningFallsBackOnTheFirstEntryAndTheBuiltInIdentity) {
    YoutubeSite site;
    // With a single entry there is no second one to prefer. In the other case the second entry
    // exists but has no token, and the choice goes back to FIRST.
    const std::pair<std::string, std::string> cases[] = {
        {selector_entry("ONLY"), "ONLY"},
        {selector_entry("FIRST") + "," + selector_entry(""), "FIRST"},
    };
    for (const auto& [entries, token] : cases) {
        // innertube_config skips empty values, so the page names just the client, TV. Key and
        // version then come from the built-in identity, which shows that the fallback works field
        // by field.
        site.server.on(
            "GET", "/live_chat",
            StubResponse::text(200, youtube_page(chat_data(entries), "", innertube_config("", "TV", ""))));
        auto answer = open_live_chat("v");
        ASSERT_TRUE(answer) << answer.error().text;
        const Json parsed = Json::parse(*answer);
        EXPECT_EQ(parsed["continuation"], token);
        const LiveChatContext builtin = builtin_live_chat_context();
        EXPECT_EQ(parsed["context"]["apiKey"], builtin.api_key);
        EXPECT_EQ(builtin.api_key.size(), 39u);
        EXPECT_EQ(parsed["context"]["clientName"], "TV");
        EXPECT_EQ(parsed["context"]["clientVersion"], "2.20260826.01.00");
    }
}

TEST(YoutubeChat, OpeningErrorsInTheirOrder) {
    YoutubeSite site;
    const std::string config = innertube_config("K", "WEB", "V");
    // The cases follow the reading from the outside in: status, final address, refusal text in a
    // 200 body, initial data, menu, token. A 403 or 429 is marked BLOCKED while a 500 is a plain
    // failure, and subMenuItems given as an object counts as no menu.
    const std::pair<StubResponse, std::string> cases[] = {
        {StubResponse::text(403, "no"), "BLOCKED: janela do chat"},
        {StubResponse::text(429, "slow down"), "BLOCKED: janela do chat"},
        {StubResponse::text(500, "oops"), "Janela do chat não respondeu"},
        {StubResponse::redirect(302, site.server.url("/sorry/index?continue=x")), "BLOCKED: janela do chat"},
        {StubResponse::text(200, "Our systems have detected unusual traffic"), "BLOCKED: janela do chat"},
        {StubResponse::text(200, youtube_page("", "", config)), "Janela do chat sem ytInitialData"},
        {StubResponse::text(200, youtube_page(R"({"contents":{}})")), "Seletor do chat não encontrado"},
        {StubResponse::text(200, youtube_page(R"({"subMenuItems":{"a":1}})")),
         "Seletor do chat não encontrado"},
        {StubResponse::text(200, youtube_page(chat_data(selector_entry("") + "," + selector_entry("")))),
         "Token do chat ausente"},
    };
    // The redirect ends in a 200, so the refusal has to be recognised by the /sorry/ address.
    site.server.on("GET", "/sorry/index", StubResponse::text(200, "Sorry"));
    for (const auto& [response, text] : cases) {
        site.server.on("GET", "/live_chat", response);
        auto answer = open_live_chat("v");
        ASSERT_FALSE(answer) << *answer;
        EXPECT_EQ(answer.error().text, text);
    }
}

// The chat text is left without its closing brace; the first of the three at the end supplies it.
// Empty continuations leave the member out.
std::string poll_answer(const std::string& continuations,
                        const std::string& actions = R"([{"a":1},{"b":2}])") {
    std::string chat = R"({"actions":)" + actions;
    if (!continuations.empty()) chat += R"(,"continuations":)" + continuations;
    return R"({"responseContext":{},"continuationContents":{"liveChatContinuation":)" + chat + "}}}";
}

TEST(YoutubeChat, PollingPicksTheThreeMembers) {
    YoutubeSite site;
    // 5000 is kept, but 5000.0 is not a JSON integer and becomes null, as does
    // 18446744073709551615, which is above the signed 64-bit range. invalidationContinuationData
    // wins although it is written after timedContinuationData. Without continuationContents the
    // actions are an empty array, not null.
    const std::pair<std::string, std::string> cases[] = {
        {poll_answer(R"([{"timedContinuationData":{"continuation":"N","timeoutMs":5000}}])"),
         R"({"actions":[{"a":1},{"b":2}],"continuation":"N","timeoutMs":5000})"},
        {poll_answer(R"([{"timedContinuationData":{"continuation":"N","timeoutMs":5000.0}}])"),
         R"({"actions":[{"a":1},{"b":2}],"continuation":"N","timeoutMs":null})"},
        {poll_answer(R"([{"timedContinuationData":{"continuation":"T","timeoutMs":9000},)"
                     R"("invalidationContinuationData":{"continuation":"I","timeoutMs":10000}}])"),
         R"({"actions":[{"a":1},{"b":2}],"continuation":"I","timeoutMs":10000})"},
        {poll_answer(R"([{"timedContinuationData":{"timeoutMs":18446744073709551615}}])"),
         R"({"actions":[{"a":1},{"b":2}],"continuation":null,"timeoutMs":null})"},
        {poll_answer(""), R"({"actions":[{"a":1},{"b":2}],"continuation":null,"timeoutMs":null})"},
        {R"({"responseContext":{}})", R"({"actions":[],"continuation":null,"timeoutMs":null})"},
    };
    for (const auto& [body, expected] : cases) {
        site.server.on("POST", "/youtubei/v1/live_chat/get_live_chat", StubResponse::json(200, body));
        auto answer = poll_live_chat("C0", kContext);
        ASSERT_TRUE(answer) << answer.error().text;
        EXPECT_EQ(*answer, expected);
    }
    const auto request = site.server.requests().back();
    EXPECT_EQ(request.query, "key=K&prettyPrint=false");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Cookie"), "SOCS=CAI;");
    // Both sides are parsed, so member order does not matter. hl and gl are not part of kContext;
    // the request adds them.
    EXPECT_EQ(
        Json::parse(request.body),
        Json::parse(R"({"context":{"client":{"clientName":"WEB","clientVersion":"V","hl":"en","gl":"US"}},)"
                    R"("continuation":"C0"})"));
}

TEST(YoutubeChat, PollingFailures) {
    YoutubeSite site;
    // A 200 is no proof of an answer: an "error" member or a body that is not JSON gives the same
    // text as a 500.
    const std::pair<StubResponse, std::string> cases[] = {
        {StubResponse::json(200, R"({"error":{"code":400}})"), "Sem resposta do chat"},
        {StubResponse::json(500, "{}"), "Sem resposta do chat"},
        {StubResponse::json(200, "not json"), "Sem resposta do chat"},
        {StubResponse::json(429, "{}"), "BLOCKED: consulta do chat"},
        {StubResponse::json(403, "{}"), "BLOCKED: consulta do chat"},
    };
    for (const auto& [response, text] : cases) {
        site.server.on("POST", "/youtubei/v1/live_chat/get_live_chat", response);
        auto answer = poll_live_chat("C0", kContext);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().text, text);
    }
}

TEST(YoutubeChat, TheKeyAndEndpointAreEncodedIntoTheAddress) {
    YoutubeSite site;
    site.server.on("POST", "/youtubei/v1/a%20b/c", StubResponse::json(200, "{}"));
    // The endpoint's space becomes %20 while its slash stays. In the key, & and = are escaped but
    // the existing %2F passes through and does not become %252F. The body's own "context" is sent
    // in place of one built from the identity.
    auto reply = post_innertube("a b/c", Json{{"context", "replaced"}}, {"k&x=1%2F", "WEB", "V"});
    EXPECT_EQ(reply.kind, InnertubeReply::Kind::Value);
    const auto request = site.server.requests().back();
    EXPECT_EQ(request.query, "key=k%26x%3D1%2F&prettyPrint=false");
    EXPECT_EQ(Json::parse(request.body)["context"], "replaced");
}

}  // namespace
}  // namespace qv::youtube_live
