/*
 * Checks submit_support, which posts a support request to the account service and maps the answer
 * to a code, and retry_after_of, which turns the service's wait time into whole seconds. Tests
 * store a session, set the stub's answer, submit, and compare the code together with what was sent
 * and whether the session file is still there. The order in which the answer is judged matters: a
 * 401 first, then an error named in the body, then the status.
 */
#include "support/support.h"

#include <gtest/gtest.h>

#include "support/account_stand_in.h"

namespace qv::support {
namespace {

using testing::kSessionToken;
using testing::StubResponse;

// A complete request with the four required keys. Tests copy it and spoil one key.
const Json kRequest{{"reason", "O app fecha ao renderizar"},
                    {"channel", "email"},
                    {"contact", "ana@example.com"},
                    {"locale", "pt-BR"}};

class SupportTest : public testing::AccountStandInTest {
  protected:
    SupportTest() : AccountStandInTest(support_commands()) {}

    // Taken by value, so moving it into the call leaves the shared kRequest untouched.
    Json submit(Json request = kRequest) {
        auto answer = call("submit_support", std::move(request));
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? *answer : Json();
    }
};

TEST_F(SupportTest, WithoutAUsableTokenNothingIsSent) {
    EXPECT_EQ(submit(), Json::parse(R"({"ok":false,"code":"signedOut"})"));
    // A token made of blanks counts as no token, so nothing is sent for it either.
    store_session("   ");
    EXPECT_EQ(submit(), Json::parse(R"({"ok":false,"code":"signedOut"})"));
    EXPECT_EQ(service->request_count(), 0u);
}

TEST_F(SupportTest, TheRequestGoesAsGiven) {
    store_session(kSessionToken);
    route("POST", "/api/me/support", StubResponse::text(204, ""));
    // The reason keeps its surrounding spaces, and the made-up channel "c" is passed on: judging
    // the values is left to the service.
    EXPECT_EQ(submit(Json{{"reason", "  x  "}, {"channel", "c"}, {"contact", "k"}, {"locale", "l"}}),
              Json::parse(R"({"ok":true})"));
    auto sent = requests_to("/api/me/support");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"channel":"c","contact":"k","locale":"l","reason":"  x  "})");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer ") + kSessionToken);
    EXPECT_EQ(sent[0].header("User-Agent"), "Quorvanto/1.31.2 (linux)");
}

TEST_F(SupportTest, AnswersBecomeCodes) {
    store_session(kSessionToken);
    struct Case {
        StubResponse answer;
        const char* outcome;
    };
    // A 200 counts as success whatever its body holds. A named error outranks the status:
    // rate_limited on a 400 keeps its wait of 7, while invalid_contact drops its 3. Waits round
    // towards positive infinity, so 12.2 gives 13 and -2.5 gives -2, and 1e30 is held at the
    // largest 64-bit signed value.
    const Case cases[] = {
        {StubResponse::json(200, "not even json"), R"({"ok":true})"},
        {StubResponse::text(429, ""), R"({"ok":false,"code":"rateLimited","retryAfterSeconds":0})"},
        {StubResponse::json(429, R"({"error":"rate_limited","retryAfterSeconds":12.2})"),
         R"({"ok":false,"code":"rateLimited","retryAfterSeconds":13})"},
        {StubResponse::json(400, R"({"error":"rate_limited","retryAfterSeconds":7})"),
         R"({"ok":false,"code":"rateLimited","retryAfterSeconds":7})"},
        {StubResponse::json(400, R"({"error":"invalid_contact","retryAfterSeconds":3})"),
         R"({"ok":false,"code":"invalidContact"})"},
        {StubResponse::json(400, R"({"error":"invalid_channel"})"),
         R"({"ok":false,"code":"invalidChannel"})"},
        {StubResponse::json(422, R"({"error":"invalid_reason","extra":[1]})"),
         R"({"ok":false,"code":"invalidReason"})"},
        {StubResponse::text(500, "<html><body>Bad gateway</body></html>", "text/html"),
         R"({"ok":false,"code":"offline"})"},
        // A named error the app does not know wins over the status.
        {StubResponse::json(429, R"({"error":"try_later"})"), R"({"ok":false,"code":"offline"})"},
        // A key given twice makes the body unreadable: the status decides.
        {StubResponse::json(429, R"({"error":"invalid_contact","error":"x"})"),
         R"({"ok":false,"code":"rateLimited","retryAfterSeconds":0})"},
        {StubResponse::json(429, R"({"retryAfterSeconds":1e30})"),
         R"({"ok":false,"code":"rateLimited","retryAfterSeconds":9223372036854775807})"},
        {StubResponse::json(429, R"({"retryAfterSeconds":-2.5})"),
         R"({"ok":false,"code":"rateLimited","retryAfterSeconds":-2})"},
        {StubResponse::json(429, "[\"" + std::string(9u << 20, 'x') + "\"]"),
         R"({"ok":false,"code":"rateLimited","retryAfterSeconds":0})"},
    };
    for (const auto& c : cases) {
        route("POST", "/api/me/support", c.answer);
        // The cut to 80 characters keeps a failure message readable, since one body is over 9 MiB.
        EXPECT_EQ(submit(), Json::parse(c.outcome)) << c.answer.status << " " << c.answer.body.substr(0, 80);
    }
    // None of these answers ends the session or emits an event; that is kept for a 401.
    EXPECT_TRUE(std::filesystem::exists(session_file()));
    EXPECT_TRUE(seen_events().empty());
}

TEST_F(SupportTest, ARejectedTokenSignsOut) {
    store_session(kSessionToken);
    // The body names rate_limited, which would win over another status. Here the 401 is judged
    // first.
    route("POST", "/api/me/support", StubResponse::json(401, R"({"error":"rate_limited"})"));
    EXPECT_EQ(submit(), Json::parse(R"({"ok":false,"code":"signedOut"})"));
    EXPECT_FALSE(std::filesystem::exists(session_file()));
    EXPECT_EQ(payloads_of("auth://state-changed"),
              std::vector<Json>{Json::parse(R"({"signedIn":false,"user":null,"flow":null})")});
}

TEST_F(SupportTest, NoAnswerIsOffline) {
    store_session(kSessionToken);
    // The impostor's certificate comes from a CA the app was not given, so the TLS handshake fails
    // before any request is sent.
    testing::TestCa stranger("Someone Else's CA");
    testing::StubServer impostor(stranger.issue_server());
    apply_service_url_overrides(Json{{"account", impostor.base_url()}}.dump().c_str());
    EXPECT_EQ(submit(), Json::parse(R"({"ok":false,"code":"offline"})"));
    EXPECT_EQ(impostor.request_count(), 0u);  // the body never left

    // Points the app back at the regular stub and then stops it, so the second failure is a
    // service that cannot be reached and not a refused certificate.
    apply_service_url_overrides(Json{{"account", base_url}}.dump().c_str());
    stop_service();
    EXPECT_EQ(submit(), Json::parse(R"({"ok":false,"code":"offline"})"));
    // Being offline says nothing about the token, so the session stays.
    EXPECT_TRUE(std::filesystem::exists(session_file()));
}

TEST_F(SupportTest, ArgumentsAreRequiredTexts) {
    store_session(kSessionToken);
    Json missing = kRequest;
    missing.erase("contact");
    auto refused = call("submit_support", missing);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(),
              "invalid args `contact` for command `submit_support`: command submit_support missing required "
              "key contact");
    Json wrong = kRequest;
    wrong["locale"] = 5;
    auto mistyped = call("submit_support", wrong);
    ASSERT_FALSE(mistyped);
    // rfind with position 0 tests for a prefix. The text after it describes the type mismatch and
    // is left open.
    EXPECT_EQ(mistyped.error_text().rfind("invalid args `locale` for command `submit_support`: ", 0), 0u);
    // Both faults are found while the arguments are read, before any request goes out.
    EXPECT_EQ(service->request_count(), 0u);
}

// An absent value or a text gives 0, even the text "5". Fractions round up, 4.2 to 5, and whole
// numbers stay as they are, -7 included. The huge values check the clamp at both ends: converting
// an out-of-range double to a 64-bit integer is undefined in C++, so the limit has to be applied
// before the cast.
TEST(RetryAfter, RoundsUpAndClamps) {
    EXPECT_EQ(retry_after_of(std::nullopt), 0);
    EXPECT_EQ(retry_after_of(Json("5")), 0);
    EXPECT_EQ(retry_after_of(Json(4.2)), 5);
    EXPECT_EQ(retry_after_of(Json(4.0)), 4);
    EXPECT_EQ(retry_after_of(Json(-1e300)), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(retry_after_of(Json(std::numeric_limits<std::uint64_t>::max())),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(retry_after_of(Json(std::int64_t(-7))), -7);
}

}  // namespace
}  // namespace qv::support
