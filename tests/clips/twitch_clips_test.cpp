/*
 * Runs fetch_channel_clips against a local stub server in place of Twitch's GraphQL endpoint,
 * checking both the page it builds and the query it sends. The fixture points the "twitch-gql"
 * address at the stub before each test. A test then sets the reply with answer(), calls through
 * fetch(), and reads back what was sent with last_query(). Replies stay registered on the stub, so
 * one answer() can serve several fetches, and a later one has to replace it. The last test goes
 * through the command table instead of calling the function directly.
 */
#include "clips/twitch_clips.h"

#include <gtest/gtest.h>

#include "base/service_urls.h"
#include "clips/clips_browser.h"
#include "support/stub_server.h"
#include "support/test_tls.h"

namespace qv::clips {
namespace {

using testing::StubResponse;

class TwitchClipsTest : public ::testing::Test {
  protected:
    // The stub is a fixture member and so already exists here, which means its base address is
    // known. The override has to be in place before the first fetch, or the request would go to
    // another address.
    void SetUp() override {
        // The pieces join to {"twitch-gql":"<base url>"}. The address goes in unescaped, which
        // works as long as it holds no quote or backslash.
        std::string overrides = R"({"twitch-gql":")" + gql.base_url() + R"("})";
        apply_service_url_overrides(overrides.c_str());
    }

    void answer(const std::string& body) { gql.on("POST", "/gql", StubResponse::json(200, body)); }

    // The query text of the last request.
    std::string last_query() const {
        // With no request recorded this gives an empty string, so a search for expected text fails
        // as an ordinary expectation instead of reading back() of an empty list.
        auto requests = gql.requests();
        if (requests.empty()) return {};
        return Json::parse(requests.back().body).at("query").get<std::string>();
    }

    // An error is passed on unchanged for tests to compare its text; a success is parsed, so pages
    // are compared as JSON values and key order or spacing in the text does not matter.
    Result<Json> fetch(std::string_view channel, std::string_view period = "all",
                       std::optional<std::string> cursor = std::nullopt) {
        auto text = fetch_channel_clips("twitch", channel, period, cursor);
        if (!text) return text.error();
        return Json::parse(*text);
    }

    // Must stay declared before gql: members are initialised in declaration order, and gql's
    // initialiser takes its server identity from this object.
    testing::TrustedTestCa trust;
    testing::StubServer gql{trust.server_identity()};
};

// The edge has a cursor and hasNextPage is true, so the null cursor expected below cannot be
// explained by this being the last page.
constexpr const char* kOneClip = R"({"data":{"user":{"clips":{"edges":[{"cursor":"c1","node":{
    "id":"111","slug":"FunnySlug","title":"Que jogada","viewCount":1234,"durationSeconds":29.5,
    "createdAt":"2024-05-01T12:00:00Z","thumbnailURL":"https://thumb.example/1.jpg",
    "curator":{"displayName":"Fã"},"game":{"name":"Xadrez"}}}],"pageInfo":{"hasNextPage":true}}}}})";

TEST_F(TwitchClipsTest, ListsTheChannelsClipsWithANullCursor) {
    answer(kOneClip);
    auto page = fetch("somechannel", "week", "ignored-cursor");
    ASSERT_TRUE(page) << page.error_text();
    EXPECT_EQ(*page,
              Json::parse(R"({"clips":[{"id":"111","platform":"twitch","slug":"FunnySlug","playUrl":null,
        "url":"https://clips.twitch.tv/FunnySlug","title":"Que jogada","views":1234,"durationSeconds":29.5,
        "createdAt":"2024-05-01T12:00:00Z","thumbnail":"https://thumb.example/1.jpg","creator":"Fã",
        "category":"Xadrez"}],"cursor":null})"));
    // Pins the whole query, so a change to a requested field, the page size of 100 or the sort
    // order must be made here too. The adjacent raw strings join into one line, and "week" arrives
    // as LAST_WEEK.
    EXPECT_EQ(
        last_query(),
        R"(query { user(login: "somechannel") { clips(first: 100, criteria: { period: LAST_WEEK, )"
        R"(sort: VIEWS_DESC }) { edges { cursor node { id slug title viewCount durationSeconds createdAt )"
        R"(thumbnailURL(width: 480, height: 272) curator { displayName } game { name } } } )"
        R"(pageInfo { hasNextPage } } } })");
    EXPECT_EQ(last_query().find("ignored-cursor"), std::string::npos);
}

TEST_F(TwitchClipsTest, ChannelIsTrimmedAndLosesLeadingAts) {
    answer(kOneClip);
    ASSERT_TRUE(fetch(" \t@@somechannel\u00a0 "));
    EXPECT_NE(last_query().find(R"(user(login: "somechannel"))"), std::string::npos);
    // A quote or backslash in the channel must be escaped, or it would end the string literal
    // inside the query. last_query() has already undone the JSON escaping of the request body, so
    // the backslashes seen here belong to the query itself.
    ASSERT_TRUE(fetch(R"(a"b\c)"));
    EXPECT_NE(last_query().find(R"(user(login: "a\"b\\c"))"), std::string::npos);
}

TEST_F(TwitchClipsTest, RefusalsBeforeAnyRequest) {
    struct Case {
        std::string_view platform;
        std::string_view channel;
        std::string_view expected;
    };
    // The channel is checked before the platform, as "youtube" with "@" shows by asking for the
    // channel. Platform names match by exact case, so "Twitch" is refused.
    const Case cases[] = {
        {"twitch", "@@@", "Informe o canal"},
        {"twitch", "  @ ", "Informe o canal"},
        {"kick", "   ", "Informe o canal"},
        {"Twitch", "somechannel", "Plataforma não suportada"},
        {"", "somechannel", "Plataforma não suportada"},
        {"youtube", "somechannel",
         "O YouTube não publica a lista de clipes de um canal. Use Twitch ou Kick."},
        {"youtube", "@", "Informe o canal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fetch_channel_clips(c.platform, c.channel, "all", std::nullopt).error_text(), c.expected)
            << c.platform << "/" << c.channel;
    EXPECT_EQ(gql.request_count(), 0u);
}

TEST_F(TwitchClipsTest, PeriodsMapToTheQueryPeriod) {
    answer(kOneClip);
    // Names outside day, week and month fall back to ALL_TIME instead of failing. The match is
    // case-sensitive, so "Day" falls back too.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"day", "LAST_DAY"},  {"week", "LAST_WEEK"}, {"month", "LAST_MONTH"}, {"all", "ALL_TIME"},
        {"year", "ALL_TIME"}, {"", "ALL_TIME"},      {"Day", "ALL_TIME"},
    };
    for (const auto& [period, expected] : cases) {
        ASSERT_TRUE(fetch("somechannel", period));
        EXPECT_NE(last_query().find("period: " + std::string(expected) + ","), std::string::npos) << period;
    }
}

TEST_F(TwitchClipsTest, EdgesTakeDefaultsAndThoseWithoutASlugAreLeftOut) {
    answer(R"({"data":{"user":{"clips":{"edges":[
        {"node":{"id":"1","title":"sem slug"}},
        {"node":{"id":"2","slug":""}},
        {"node":{"slug":"NoId","viewCount":12.5,"thumbnailURL":"","game":{"name":""},"curator":null}},
        {"node":{"slug":"Bare"}},
        "not an object",
        {"cursor":"x"},
        {"node":{"id":7,"slug":"NumberId","viewCount":"10","durationSeconds":"3","title":5}}]}}}})");
    auto page = fetch("somechannel");
    ASSERT_TRUE(page) << page.error_text();
    // Three of the seven edges survive; those with no slug, an empty slug, no node or a non-object
    // edge are dropped. A missing or non-string id is replaced by the slug, and wrongly typed
    // values take defaults: 12.5 and "10" both give 0 views. An empty thumbnail becomes null,
    // while an empty game name stays "" and a missing game gives null.
    EXPECT_EQ(*page, Json::parse(R"({"clips":[
        {"id":"NoId","platform":"twitch","slug":"NoId","playUrl":null,"url":"https://clips.twitch.tv/NoId",
         "title":"","views":0,"durationSeconds":0.0,"createdAt":"","thumbnail":null,"creator":null,"category":""},
        {"id":"Bare","platform":"twitch","slug":"Bare","playUrl":null,"url":"https://clips.twitch.tv/Bare",
         "title":"","views":0,"durationSeconds":0.0,"createdAt":"","thumbnail":null,"creator":null,"category":null},
        {"id":"NumberId","platform":"twitch","slug":"NumberId","playUrl":null,"url":"https://clips.twitch.tv/NumberId",
         "title":"","views":0,"durationSeconds":0.0,"createdAt":"","thumbnail":null,"creator":null,"category":null}],
        "cursor":null})"));
}

TEST_F(TwitchClipsTest, AnswersThatFail) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // A readable error message wins even when the data holds a user. A message that is not a
    // string is passed over, and the null user then decides the result.
    const Case cases[] = {
        {R"({"errors":[{"message":"login inválido"}],"data":{"user":{"clips":{"edges":[]}}}})",
         "A Twitch recusou a consulta: login inválido"},
        {R"({"data":{"user":null}})", "Canal não encontrado na Twitch"},
        {R"({"data":{}})", "Canal não encontrado na Twitch"},
        {R"({"errors":[{"message":5}],"data":{"user":null}})", "Canal não encontrado na Twitch"},
        {R"([])", "Canal não encontrado na Twitch"},
    };
    for (const auto& c : cases) {
        answer(c.body);
        EXPECT_EQ(fetch("somechannel").error_text(), c.expected) << c.body;
    }
    // The body is valid JSON, so the failure has to come from the HTTP status.
    gql.on("POST", "/gql", StubResponse::json(500, "{}"));
    EXPECT_EQ(fetch("somechannel").error_text(), "Twitch respondeu HTTP 500 Internal Server Error");
    answer("not json");
    EXPECT_TRUE(fetch("somechannel").error_text().starts_with("Resposta inesperada da Twitch: "));
}

// Unlike a null user, which means the channel was not found, a user object with missing or null
// clips or edges is a success with no clips.
TEST_F(TwitchClipsTest, AUserWithoutClipEdgesHasAnEmptyPage) {
    for (std::string body : {R"({"data":{"user":{}}})", R"({"data":{"user":{"clips":{"edges":null}}}})",
                             R"({"data":{"user":{"clips":null}}})"}) {
        answer(body);
        auto page = fetch("somechannel");
        ASSERT_TRUE(page) << page.error_text();
        EXPECT_EQ(*page, Json::parse(R"({"clips":[],"cursor":null})")) << body;
    }
}

TEST_F(TwitchClipsTest, TheCommandAnswersTheJsonAsText) {
    answer(kOneClip);
    auto rows = clips_browser_commands();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "fetch_channel_clips");
    EXPECT_EQ(rows[0].kind, CommandKind::Async);
    ManagedStates states;
    CommandContext context{states, "main"};
    // The payload has no cursor key, so the command must accept its absence. From here on this
    // local hides the fixture's answer().
    auto answer = rows[0].run(
        context, Invocation{"fetch_channel_clips",
                            Json{{"platform", "twitch"}, {"channel", "somechannel"}, {"period", "all"}},
                            "main",
                            {}});
    ASSERT_TRUE(answer) << answer.error_text();
    // The result is a JSON string that itself contains JSON, so the caller has to parse it once
    // more to reach the clips.
    ASSERT_TRUE(answer->is_string());
    EXPECT_EQ(Json::parse(answer->get<std::string>()).at("clips").size(), 1u);
}

}  // namespace
}  // namespace qv::clips
