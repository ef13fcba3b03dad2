/*
 * Checks the Twitch and Kick VOD commands from both sides: what the caller gets back, and what
 * reaches the service. Before each test the fixture points both service URLs at local TLS stub
 * servers that replay canned pages. Most tests send a command name and JSON arguments through the
 * harness, then read the stub's newest recorded request to compare its target, body and headers.
 * The limits and the failed sends are tested by calling the fetch functions directly, since the
 * limits are passed as a C++ argument there.
 */
#include "vod_chat/vod_chat.h"

#include <gtest/gtest.h>

#include <string>

#include "base/service_urls.h"
#include "net/browser_client.h"
#include "support/command_harness.h"
#include "support/stub_server.h"
#include "support/test_tls.h"
#include "twitch/gql.h"
#include "vod_chat/commands.h"

namespace qv::vod_chat {
namespace {

using namespace std::chrono_literals;
using testing::StubResponse;

// Pages as the services send them (shortened).
constexpr const char* kCommentsPage =
    R"([{"data":{"video":{"id":"123","comments":{"edges":[{"cursor":"eyJpZCI6IjEifQ==","node":{"id":"c1",)"
    R"("contentOffsetSeconds":121,"commenter":{"id":"9","login":"fulano","displayName":"Fulano"},)"
    R"("message":{"fragments":[{"text":"olá","emote":null}],"userBadges":[],"userColor":"#FF0000"}}}],)"
    R"("pageInfo":{"hasNextPage":true,"hasPreviousPage":false}}}},"extensions":{"durationMilliseconds":40}}])";
constexpr const char* kVideoMeta =
    R"({"data":{"video":{"id":"123","lengthSeconds":5400,"owner":{"id":"9","login":"fulano"}}}})";
constexpr const char* kKickVideo =
    R"({"id":77,"uuid":"0f3a9c2e-1b2c-4d5e-8f90-abcdef012345","livestream":{"channel_id":42,)"
    R"("start_time":"2024-05-01 18:00:00","duration":5400000,"channel":{"slug":"fulano"}}})";
constexpr const char* kKickMessages =
    R"({"status":{"error":false,"code":200,"message":"SUCCESS"},"data":{"messages":[{"id":"m1",)"
    R"("content":"oi [emote:37226:KEKW]","created_at":"2024-05-01T18:30:01Z","sender":{"id":5,)"
    R"("username":"Ciclano","identity":{"color":"#00FF00","badges":[]}}}],"cursor":"1714588260000"}})";

// gtest builds a new fixture for each test, so request counts start at zero and a route replaced
// in one test does not leak into the next.
class VodChatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string overrides =
            R"({"twitch-gql":")" + twitch.base_url() + R"(","kick-api":")" + kick.base_url() + R"("})";
        // The overrides must be in place before the first command runs, otherwise the request
        // would not go to the stubs. They are built here because the base URLs are known once the
        // servers exist.
        apply_service_url_overrides(overrides.c_str());
        twitch.on("POST", "/gql", [](const testing::RecordedRequest& request) {
            // Metadata and chat pages share one endpoint, so the body decides the answer: a chat
            // page is asked for with a JSON array, starting with "[", and metadata with a plain
            // object.
            return StubResponse::json(200, request.body.starts_with("[") ? kCommentsPage : kVideoMeta);
        });
        // The route is spelled in lower case, so a UUID given in capitals finds it only after the
        // command has lowered it.
        kick.on("GET", "/api/v1/video/0f3a9c2e-1b2c-4d5e-8f90-abcdef012345",
                StubResponse::json(200, kKickVideo));
        // Registered without a query string, yet it also answers requests that carry
        // ?start_time=..., so the query has to be checked on the recorded target.
        kick.on("GET", "/api/v2/channels/42/messages", StubResponse::json(200, kKickMessages));
    }

    // Going through the harness puts argument decoding under test as well, which a direct call to
    // the fetch functions would skip.
    Result<Json> call(const std::string& name, const std::string& args) {
        return harness.call(name, Json::parse(args));
    }
    // Gives the newest request. With none recorded it marks the test as failed and returns an
    // empty request, because back() on an empty vector is undefined.
    testing::RecordedRequest last(const testing::StubServer& server) const {
        auto requests = server.requests();
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? testing::RecordedRequest{} : requests.back();
    }

    // Must stay declared before the servers: members are built in declaration order, and both take
    // their identity from it.
    testing::TrustedTestCa trust;
    testing::StubServer twitch{trust.server_identity()};
    testing::StubServer kick{trust.server_identity()};
    testing::CommandHarness harness{vod_chat_commands()};
};

TEST_F(VodChatTest, TwitchMetadataIsAskedWithTheTrimmedIdAndAnsweredAsSent) {
    auto answer = call("fetch_twitch_vod_meta", R"({"videoId":" 123 "})");
    ASSERT_TRUE(answer) << answer.error_text();
    // Compared as text with the page the stub sent, so parsing and writing the JSON again with
    // other spacing or key order would fail here.
    EXPECT_EQ(*answer, kVideoMeta);
    const auto request = last(twitch);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/gql");
    // The id is placed inside the query text, so its quotes appear escaped in the JSON body. The
    // spaces around 123 in the argument must be gone.
    EXPECT_EQ(request.body,
              R"({"query":"query { video(id: \"123\") { id lengthSeconds owner { id login } } }"})");
    EXPECT_EQ(request.header("Client-ID"), std::string(twitch::twitch_client_id()));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), std::string(net::kBrowserUserAgent));
}

TEST_F(VodChatTest, TwitchChatPagesAskByCursorOrByOffset) {
    // Head, variables and tail are joined into the exact body, so each case states just the part
    // that differs. The order of the keys counts too.
    const std::string head =
        R"([{"operationName":"VideoCommentsByOffsetOrCursor","variables":{"videoID":"123",)";
    const std::string tail =
        R"(},"extensions":{"persistedQuery":{"version":1,)"
        R"("sha256Hash":"b70a3591ff0f4e0313d126c6a1502d79a1c02baebb288227c582044aa76adf6a"}}}])";
    struct Case {
        const char* args;
        const char* variables;
    };
    // A null, missing or blank cursor means paging by offset, and a usable one is trimmed and
    // replaces the offset altogether: in the last case 42 is not sent. Offsets are floating point,
    // so 120 goes out as 120.0 and 90.5 keeps its fraction, while a missing or negative one
    // becomes 0.0.
    const Case cases[] = {
        {R"({"videoId":"123","cursor":null,"offsetSeconds":120})", R"("contentOffsetSeconds":120.0)"},
        {R"({"videoId":"123","cursor":null,"offsetSeconds":0})", R"("contentOffsetSeconds":0.0)"},
        {R"({"videoId":"123"})", R"("contentOffsetSeconds":0.0)"},
        {R"({"videoId":"123","cursor":"   ","offsetSeconds":42})", R"("contentOffsetSeconds":42.0)"},
        {R"({"videoId":"123","cursor":null,"offsetSeconds":-3})", R"("contentOffsetSeconds":0.0)"},
        {R"({"videoId":"123","offsetSeconds":90.5})", R"("contentOffsetSeconds":90.5)"},
        {R"({"videoId":" 123","cursor":" eyJpZCI6IjEifQ== ","offsetSeconds":42})",
         R"("cursor":"eyJpZCI6IjEifQ==")"},
    };
    for (const auto& c : cases) {
        auto answer = call("fetch_twitch_vod_chat_page", c.args);
        ASSERT_TRUE(answer) << c.args << ": " << answer.error_text();
        EXPECT_EQ(*answer, kCommentsPage) << c.args;
        EXPECT_EQ(last(twitch).body, head + c.variables + tail) << c.args;
    }
}

TEST_F(VodChatTest, BadIdentifiersAreRefusedWithoutARequest) {
    struct Case {
        const char* command;
        const char* args;
        const char* expected;
    };
    // Outer spaces are trimmed before the check, so "  " counts as empty, while the inner space of
    // "12 3" remains and is refused. The identifiers end up in a query text or a URL: "../../api"
    // would change the path and "2024&x=1" would add a query parameter.
    const Case cases[] = {
        {"fetch_twitch_vod_meta", R"({"videoId":"v123"})", "ID de VOD inválido"},
        {"fetch_twitch_vod_meta", R"({"videoId":""})", "ID de VOD inválido"},
        {"fetch_twitch_vod_meta", R"({"videoId":"  "})", "ID de VOD inválido"},
        {"fetch_twitch_vod_meta", R"({"videoId":"12 3"})", "ID de VOD inválido"},
        {"fetch_twitch_vod_chat_page", R"({"videoId":"v123","cursor":"abc"})", "ID de VOD inválido"},
        {"fetch_kick_vod_meta", R"({"videoUuid":"{0f3a9c2e-1b2c-4d5e-8f90-abcdef012345}"})",
         "ID de vídeo inválido"},
        {"fetch_kick_vod_meta", R"({"videoUuid":"0f3a9c2e_1b2c"})", "ID de vídeo inválido"},
        {"fetch_kick_vod_meta", R"({"videoUuid":"../../api"})", "ID de vídeo inválido"},
        {"fetch_kick_vod_meta", R"({"videoUuid":""})", "ID de vídeo inválido"},
        {"fetch_kick_vod_chat_page", R"({"channelId":42,"startTime":"2024-05-01 18:30:00.000Z"})",
         "start_time inválido"},
        {"fetch_kick_vod_chat_page", R"({"channelId":42,"startTime":""})", "start_time inválido"},
        {"fetch_kick_vod_chat_page", R"({"channelId":42,"startTime":"2024&x=1"})", "start_time inválido"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).error_text(), c.expected) << c.args;
    // A channel id of the wrong type or below zero is refused while the arguments are decoded, so
    // the message names the argument and the command. The test leaves the rest of the text open.
    for (const char* args : {R"({"channelId":"42","startTime":"2024-05-01T18:30:00.000Z"})",
                             R"({"channelId":-1,"startTime":"2024-05-01T18:30:00.000Z"})"})
        EXPECT_TRUE(call("fetch_kick_vod_chat_page", args)
                        .error_text()
                        .starts_with("invalid args `channelId` for command `fetch_kick_vod_chat_page`: "))
            << args;
    // Taken over both servers after all the cases, this shows that the refusals come before
    // anything is sent.
    EXPECT_EQ(twitch.request_count() + kick.request_count(), 0u);
}

TEST_F(VodChatTest, KickVideoAndMessagesAreAskedAsJson) {
    auto video = call("fetch_kick_vod_meta", R"({"videoUuid":" 0F3A9C2E-1B2C-4D5E-8F90-ABCDEF012345 "})");
    ASSERT_TRUE(video) << video.error_text();
    EXPECT_EQ(*video, kKickVideo);
    // The argument was in capitals with spaces around it; the path must carry it trimmed and in
    // lower case.
    EXPECT_EQ(last(kick).target, "/api/v1/video/0f3a9c2e-1b2c-4d5e-8f90-abcdef012345");
    EXPECT_EQ(last(kick).header("Accept"), "application/json");
    EXPECT_EQ(last(kick).header("User-Agent"), std::string(net::kBrowserUserAgent));

    auto page =
        call("fetch_kick_vod_chat_page", R"({"channelId":42,"startTime":" 2024-05-01T18:30:00.000Z"})");
    ASSERT_TRUE(page) << page.error_text();
    EXPECT_EQ(*page, kKickMessages);
    EXPECT_EQ(last(kick).target, "/api/v2/channels/42/messages?start_time=2024-05-01T18:30:00.000Z");
    ASSERT_TRUE(
        call("fetch_kick_vod_chat_page", R"({"channelId":42,"startTime":"2024-05-01T18:30:00.000+00:00"})"));
    // The plus sign has to be sent as %2B, because a bare plus in a query is commonly read as a
    // space. The colons stay as they are.
    EXPECT_EQ(last(kick).target, "/api/v2/channels/42/messages?start_time=2024-05-01T18:30:00.000%2B00:00");
}

TEST_F(VodChatTest, AnswersAreTheBodyOrTheStatus) {
    // The ids dead, beef, cafe and face consist of hex digits, so they pass the UUID check
    // although they are far shorter than a real one.
    kick.on("GET", "/api/v1/video/dead", StubResponse::text(404, "{\"message\":\"Not found\"}"));
    kick.on("GET", "/api/v1/video/beef", StubResponse::text(200, "<html>captcha</html>", "text/html"));
    // The literal is split after \xff because a hex escape takes in every hex digit that follows,
    // and the letter b is one.
    kick.on("GET", "/api/v1/video/cafe",
            StubResponse::json(200,
                               "{\"n\":\"a\xff"
                               "b\"}"));
    kick.on("GET", "/api/v1/video/face", StubResponse::text(503, "busy"));
    // For an error status the caller gets the code and its reason phrase; the JSON body sent along
    // with the 404 is dropped.
    EXPECT_EQ(call("fetch_kick_vod_meta", R"({"videoUuid":"dead"})").error_text(), "HTTP 404 Not Found");
    EXPECT_EQ(call("fetch_kick_vod_meta", R"({"videoUuid":"face"})").error_text(),
              "HTTP 503 Service Unavailable");
    // A 200 answer is handed over whatever it holds, even HTML, so telling a captcha page from
    // JSON is left to the caller.
    EXPECT_EQ(call("fetch_kick_vod_meta", R"({"videoUuid":"beef"})").value(), "<html>captcha</html>");
    // The byte 0xFF is not valid UTF-8 and comes back as U+FFFD, the three bytes EF BF BD.
    EXPECT_EQ(call("fetch_kick_vod_meta", R"({"videoUuid":"cafe"})").value(),
              "{\"n\":\"a\xef\xbf\xbd"
              "b\"}");
    // Registering the route again replaces the answer from SetUp. GraphQL errors arrive with
    // status 200, so they count as a successful answer.
    twitch.on("POST", "/gql", StubResponse::json(200, R"({"errors":[{"message":"service timeout"}]})"));
    EXPECT_EQ(call("fetch_twitch_vod_meta", R"({"videoId":"1"})").value(),
              R"({"errors":[{"message":"service timeout"}]})");
}

TEST_F(VodChatTest, SlowOrOversizedBodiesAndFailedSendsAreReported) {
    StubResponse stalled = StubResponse::json(200, "");
    // The first 8 bytes go out at once and the last 5 after three seconds, so the 300 ms limit
    // runs out in the middle of the body. The declared length of 13 keeps the client waiting for
    // the rest.
    stalled.parts = {{"{\"data\":", 0ms}, {"null}", 3s}};
    stalled.content_length = 13;
    kick.on("GET", "/api/v1/video/abc", stalled);
    const VodRequestLimits short_limit{.whole_request = 300ms};
    auto slow = fetch_kick_vod_meta("abc", short_limit);
    EXPECT_TRUE(slow.error_text().starts_with("Erro ao ler resposta: ")) << slow.error_text();

    kick.on("GET", "/api/v1/video/abcd", StubResponse::json(200, std::string(2048, ' ')));
    // One byte below the body's 2048. The call with a cap of exactly 2048 succeeds, so the limit
    // is inclusive.
    const VodRequestLimits small_cap{.max_body_bytes = 2047};
    auto big = fetch_kick_vod_meta("abcd", small_cap);
    EXPECT_TRUE(big.error_text().starts_with("Erro ao ler resposta: ")) << big.error_text();
    EXPECT_EQ(fetch_kick_vod_meta("abcd", {.max_body_bytes = 2048}).value().size(), 2048u);

    // Hanging up without an answer makes the send itself fail, and each of the three functions
    // called here reports that with its own prefix, unlike a failure while reading the body.
    StubResponse hang_up;
    hang_up.hang_up = true;
    kick.on("GET", "/api/v2/channels/7/messages", hang_up);
    twitch.on("POST", "/gql", hang_up);
    auto chat = fetch_kick_vod_chat_page(7, "2024-05-01T18:30:00.000Z");
    EXPECT_TRUE(chat.error_text().starts_with("Erro ao buscar chat: ")) << chat.error_text();
    auto meta = fetch_twitch_vod_meta("1");
    EXPECT_TRUE(meta.error_text().starts_with("Erro ao buscar VOD: ")) << meta.error_text();
    auto page = fetch_twitch_vod_chat_page("1", std::nullopt, std::nullopt);
    EXPECT_TRUE(page.error_text().starts_with("Erro ao buscar chat do VOD: ")) << page.error_text();
    // No route exists for this id, so the stub answers 404 itself, which also shows that it still
    // serves requests after the hang-ups.
    auto video = fetch_kick_vod_meta("0");
    EXPECT_EQ(video.error_text(), "HTTP 404 Not Found") << "the stand-in knows no such video";
}

}  // namespace
}  // namespace qv::vod_chat
