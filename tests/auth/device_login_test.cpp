/*
 * Drives the device sign-in commands against a stubbed account service, with a manual clock
 * instead of real waiting. A test routes answers for the code and token endpoints, calls
 * auth_start_login, and then follows the background polling through emitted events, recorded
 * requests and recorded sleeps. Routes have to be in place before the command that needs them,
 * because polling goes on by itself once a code has been accepted.
 */
#include "auth/device_login.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>

#include "auth/commands.h"
#include "support/account_stand_in.h"

namespace qv::auth {
namespace {

using namespace std::chrono_literals;
using testing::kSessionToken;
using testing::RecordedRequest;
using testing::StubResponse;

// The form in which the app stores and announces a user after the service has sent kStandInUser.
const Json kUserWhole = Json::parse(testing::kStandInUserWhole);

// Holds only for the end of a successful sign-in: the pending announcement before it still carries
// a flow and says signedIn false, so it cannot satisfy a wait.
bool signed_in(const Json& status) {
    return status["signedIn"] == true && status["flow"].is_null();
}
// The object check has to come first: flow is null when no sign-in is under way, and a const null
// value cannot be indexed by key.
bool flow_is(const Json& status, const char* wanted) {
    return status["flow"].is_object() && status["flow"]["status"] == wanted;
}

// Adds device sign-in answers to the shared account fixture. The clock mode is handed to the base
// at construction, which is why stepped tests use a derived class and not a switch in the test
// body.
class DeviceLoginTest : public testing::AccountStandInTest {
  protected:
    explicit DeviceLoginTest(testing::ManualClock::Mode mode = testing::ManualClock::Mode::Free)
        : AccountStandInTest(auth_commands(), mode) {}

    // The page lies on the stub's own address. A page on another host would make the whole device
    // code answer be refused.
    std::string page(const std::string& code) const { return base_url + "/device?user_code=" + code; }

    // Both times are in seconds. The device code is derived from the user code, so a poll can be
    // traced to its sign-in: "ABCD-1234" is polled as "dev-ABCD-1234".
    Json device_code(const std::string& code, std::uint64_t interval, std::uint64_t expires_in = 600) const {
        return Json{{"device_code", "dev-" + code},
                    {"user_code", code},
                    {"verification_uri", base_url + "/device"},
                    {"verification_uri_complete", page(code)},
                    {"expires_in", expires_in},
                    {"interval", interval}};
    }
    // Routing again replaces the previous answer, which lets one test offer a first code and later
    // a second one.
    void offer_code(const Json& answer) {
        route("POST", "/api/auth/device/code", StubResponse::json(200, answer.dump()));
    }

    // The token endpoint answers these in turn, then keeps answering the last one.
    void token_answers(std::vector<StubResponse> answers) {
        // The handler outlives this call, so it shares ownership of the queue and its mutex; the
        // lock covers polls answered outside the test's thread. The list must not be empty, since
        // front() is read without a check.
        auto queue = std::make_shared<std::deque<StubResponse>>(answers.begin(), answers.end());
        auto mutex = std::make_shared<std::mutex>();
        route("POST", "/api/auth/device/token", [queue, mutex](const RecordedRequest&) {
            std::lock_guard lock(*mutex);
            StubResponse next = queue->front();
            if (queue->size() > 1) queue->pop_front();
            return next;
        });
    }
    // OAuth token errors come with status 400, including those that only mean "keep waiting", so
    // the status alone cannot tell a pending sign-in from a failed one.
    static StubResponse device_error(const char* code, int status = 400) {
        return StubResponse::json(status, Json{{"error", code}}.dump());
    }
    static StubResponse token() {
        return StubResponse::json(200,
                                  Json{{"access_token", kSessionToken}, {"token_type", "Bearer"}}.dump());
    }
    void serve_user() {
        route("GET", "/api/auth/get-session",
              StubResponse::json(200, std::string("{\"user\":") + testing::kStandInUser + "}"));
    }
    // Recovers from the request bodies which sign-in each poll belonged to, so a test can show
    // that a replaced or cancelled one sent nothing.
    std::vector<std::string> polled_codes() const {
        std::vector<std::string> codes;
        for (const auto& request : requests_to("/api/auth/device/token"))
            codes.push_back(Json::parse(request.body)["device_code"]);
        return codes;
    }
};

// Time stands still here: a poller stays in its wait until the test releases it or the sign-in is
// stopped, so a test can act between two polls.
class SteppedDeviceLoginTest : public DeviceLoginTest {
  protected:
    SteppedDeviceLoginTest() : DeviceLoginTest(testing::ManualClock::Mode::Stepped) {}
};

TEST_F(DeviceLoginTest, PendingThenSlowDownThenAToken) {
    offer_code(device_code("ABCD-1234", 2));
    // The poller sleeps before each request. It waits 2s for the first pending and 2s for the
    // first slow_down, which raises the interval to 7s for the next two polls; the second
    // slow_down makes it 12s before the token.
    token_answers({device_error("authorization_pending"), device_error("slow_down"),
                   device_error("authorization_pending"), device_error("slow_down"), token()});
    serve_user();

    // The command answers with the user code while the polling continues in the background, so the
    // outcome has to be awaited as an event.
    auto code = call("auth_start_login");
    ASSERT_TRUE(code) << code.error_text();
    EXPECT_EQ(*code, "ABCD-1234");
    Json done = wait_for_event("auth://state-changed", signed_in);
    EXPECT_EQ(done, (Json{{"signedIn", true}, {"user", kUserWhole}, {"flow", nullptr}}));

    // Each slow_down lengthens this sign-in's interval by five seconds; pending keeps it.
    EXPECT_EQ(clock.sleeps(), (Waits{2s, 2s, 7s, 7s, 12s}));
    EXPECT_EQ(stored_session(), (Json{{"access_token", kSessionToken}, {"user", kUserWhole}}));
    EXPECT_EQ(session_mode(), 0600u);
    EXPECT_EQ(opened_pages(), std::vector<std::string>{page("ABCD-1234")});

    auto events = seen_events();
    // The code is announced first, then the pending state, then the end. The four polls that
    // brought no token announce nothing.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "auth://device-code");
    EXPECT_EQ(events[0].payload, (Json{{"userCode", "ABCD-1234"}, {"verificationUri", page("ABCD-1234")}}));
    EXPECT_EQ(events[1].name, "auth://state-changed");
    EXPECT_EQ(
        events[1].payload,
        (Json{{"signedIn", false},
              {"user", nullptr},
              {"flow",
               {{"status", "pending"}, {"userCode", "ABCD-1234"}, {"verificationUri", page("ABCD-1234")}}}}));
    EXPECT_EQ(events[2].payload, done);

    auto asked = requests_to("/api/auth/device/code");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].body, R"({"client_id":"quorvanto-desktop"})");
    EXPECT_EQ(asked[0].header("Content-Type"), "application/json");
    EXPECT_EQ(asked[0].header("Authorization"), std::nullopt);
    auto polls = requests_to("/api/auth/device/token");
    ASSERT_EQ(polls.size(), 5u);
    // The body is compared as text, so the order of the fields is pinned along with their values.
    // No session exists during polling, hence no Authorization header; the profile lookup is the
    // first request to carry the new token.
    EXPECT_EQ(polls[0].body, R"({"device_code":"dev-ABCD-1234","client_id":"quorvanto-desktop",)"
                             R"("grant_type":"urn:ietf:params:oauth:grant-type:device_code"})");
    EXPECT_EQ(polls[0].header("Authorization"), std::nullopt);
    auto looked_up = requests_to("/api/auth/get-session");
    ASSERT_EQ(looked_up.size(), 1u);
    EXPECT_EQ(looked_up[0].header("Authorization"), std::string("Bearer ") + kSessionToken);
}

TEST_F(DeviceLoginTest, AZeroIntervalPollsEverySecond) {
    // An interval of 0 is raised to one second, so the three polls are preceded by 1s each and do
    // not run in a loop without a pause.
    offer_code(device_code("ZERO", 0));
    token_answers({device_error("authorization_pending"), device_error("authorization_pending"), token()});
    route("GET", "/api/auth/get-session", StubResponse::text(500, "down"));
    ASSERT_TRUE(call("auth_start_login"));
    // The profile lookup failed: signed in all the same, without a user.
    EXPECT_EQ(wait_for_event("auth://state-changed", signed_in)["user"], nullptr);
    EXPECT_EQ(clock.sleeps(), (Waits{1s, 1s, 1s}));
}

TEST_F(DeviceLoginTest, SignInsEndWithTheirReasons) {
    struct Case {
        const char* what;
        std::vector<StubResponse> answers;
        Json flow;
    };
    StubResponse gone;
    gone.hang_up = true;
    // Denial and expiry have a status of their own; other failures become "error" with a text.
    // That text quotes the service's error code, so a body that is not JSON leaves nothing after
    // "device/token: ".
    const Case cases[] = {
        {"denied", {device_error("access_denied")}, Json{{"status", "denied"}}},
        {"expired token", {device_error("expired_token")}, Json{{"status", "expired"}}},
        {"unknown code",
         {device_error("invalid_grant")},
         Json{{"status", "error"}, {"error", "device/token: invalid_grant"}}},
        {"not JSON",
         {StubResponse::text(500, "<html>")},
         Json{{"status", "error"}, {"error", "device/token: "}}},
        {"token unreadable",
         {StubResponse::json(200, R"({"token_type":"Bearer"})")},
         Json{{"status", "error"}, {"error", "token parse: missing field `access_token`"}}},
        // No network all along: silent until the code runs out.
        {"no answers", {gone}, Json{{"status", "expired"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A lifetime of 3 seconds at a one-second interval keeps the case without answers short,
        // as only the expiry can end it. The other cases end at their first answer.
        offer_code(device_code("CASE", 1, 3));
        token_answers(c.answers);
        // Events pile up over the cases, so the wait below starts from this count; otherwise the
        // ending of the previous case would satisfy it at once.
        const auto before = seen_events().size();
        ASSERT_TRUE(call("auth_start_login"));
        Json ended = wait_for_event(
            "auth://state-changed",
            [](const Json& s) { return s["flow"].is_object() && s["flow"]["status"] != "pending"; }, before);
        EXPECT_EQ(ended["flow"], c.flow);
        EXPECT_EQ(seen_events().size(), before + 3);  // device code, pending, the end
        EXPECT_EQ((*call("auth_get_state"))["flow"], c.flow);
        EXPECT_FALSE(std::filesystem::exists(session_file()));
        // A finished flow stays in the state after its event, so it is cleared here for the next
        // case. The event this emits falls before that case takes its count.
        ASSERT_TRUE(call("auth_cancel_login"));
    }
}

TEST_F(SteppedDeviceLoginTest, RefusedDeviceCodesChangeNothing) {
    struct Case {
        const char* what;
        StubResponse answer;
        std::string text;  // the whole answer, or its start when it ends in "…"
    };
    // Starts from a complete answer and removes one field, so that the parse error can only be
    // about that field.
    auto without = [&](const char* key) {
        Json answer = device_code("X", 1);
        answer.erase(key);
        return StubResponse::json(200, answer.dump());
    };
    auto with_page = [&](const std::string& url) {
        Json answer = device_code("X", 1);
        answer["verification_uri_complete"] = url;
        return StubResponse::json(200, answer.dump());
    };
    // One text serves all four pages, because scheme and host must both fit the account service
    // before a page is opened in the browser. In the "user info trick" the part before the @ is
    // only user info; the host is what follows it.
    const std::string foreign =
        "device/code parse: verification_uri_complete is not an https page of the account service";
    // The oversized body holds 9 << 20 = 9437184 characters, above the limit of 8388608 bytes that
    // its error text names.
    const Case cases[] = {
        {"503", StubResponse::text(503, "busy"), "device/code: HTTP 503 Service Unavailable"},
        {"599", StubResponse::text(599, "odd"), "device/code: HTTP 599 <unknown status code>"},
        {"no complete page", without("verification_uri_complete"),
         "device/code parse: missing field `verification_uri_complete`"},
        {"no interval", without("interval"), "device/code parse: missing field `interval`"},
        {"not JSON", StubResponse::json(200, "{\"device_code\":"), "device/code parse: …"},
        {"oversized", StubResponse::json(200, "[\"" + std::string(9u << 20, 'x') + "\"]"),
         "device/code parse: response body larger than 8388608 bytes"},
        {"plain http page", with_page("http://127.0.0.1/device"), foreign},
        {"other host", with_page("https://account.example.net/device?user_code=X"), foreign},
        {"user info trick", with_page("https://127.0.0.1@evil.example/device"), foreign},
        {"script page", with_page("javascript:alert(1)"), foreign},
    };
    // A sign-in in progress that must stay as it is.
    offer_code(device_code("KEEP", 600));
    // The stepped clock holds this poller in its first wait of 600 seconds, so it can alter
    // neither the state nor the event count while the refused answers come in.
    token_answers({device_error("authorization_pending")});
    ASSERT_TRUE(call("auth_start_login"));
    const Json before = *call("auth_get_state");
    ASSERT_TRUE(flow_is(before, "pending"));
    const auto events_before = seen_events().size();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        route("POST", "/api/auth/device/code", c.answer);
        auto refused = call("auth_start_login");
        ASSERT_FALSE(refused);
        // The ellipsis takes three bytes in UTF-8, so dropping three leaves the prefix to look
        // for. rfind with position 0 matches only at the very start; the remainder is the JSON
        // parser's wording and is not pinned.
        if (c.text.ends_with("…"))
            EXPECT_EQ(refused.error_text().rfind(c.text.substr(0, c.text.size() - 3), 0), 0u)
                << refused.error_text();
        else
            EXPECT_EQ(refused.error_text(), c.text);
        EXPECT_EQ(*call("auth_get_state"), before);
    }
    // Without a service the request itself fails. That too is answered with an error, and the
    // sign-in in progress still emits nothing and opens no further page.
    stop_service();
    auto offline = call("auth_start_login");
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error_text().rfind("device/code: ", 0), 0u) << offline.error_text();
    EXPECT_EQ(seen_events().size(), events_before);
    EXPECT_EQ(opened_pages(), std::vector<std::string>{page("KEEP")});
}

TEST_F(DeviceLoginTest, CancellingWithoutASignInStillAnnounces) {
    auto cancelled = call("auth_cancel_login");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, nullptr);
    EXPECT_EQ(payloads_of("auth://state-changed"),
              std::vector<Json>{Json::parse(R"({"signedIn":false,"user":null,"flow":null})")});
}

TEST_F(DeviceLoginTest, SigningOutTellsTheServiceAndAlwaysForgets) {
    // The service answers the sign-out with a failure, which must not keep the local session
    // alive.
    route("POST", "/api/auth/sign-out", StubResponse::json(500, "{}"));
    store_session(kSessionToken);
    ASSERT_TRUE(call("auth_sign_out"));
    auto told = requests_to("/api/auth/sign-out");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].header("Authorization"), std::string("Bearer ") + kSessionToken);
    EXPECT_EQ(told[0].body, "");
    EXPECT_FALSE(std::filesystem::exists(session_file()));

    // A file without a token: nothing to tell, still removed.
    testing::write_test_file(session_file(),
                             std::string("{\"access_token\":null,\"user\":") + testing::kStandInUser + "}");
    ASSERT_TRUE(call("auth_sign_out"));
    EXPECT_EQ(requests_to("/api/auth/sign-out").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(session_file()));

    store_session(kSessionToken);
    // In this third round the service cannot be reached at all, and the file still has to go.
    // Every round announces the signed-out state once, which gives the three equal payloads below.
    stop_service();
    ASSERT_TRUE(call("auth_sign_out"));
    EXPECT_FALSE(std::filesystem::exists(session_file()));
    EXPECT_EQ(payloads_of("auth://state-changed"),
              std::vector<Json>(3, Json::parse(R"({"signedIn":false,"user":null,"flow":null})")));
}

TEST_F(DeviceLoginTest, TheAccountPageOpensInTheBrowser) {
    auto opened = call("auth_open_account");
    ASSERT_TRUE(opened) << opened.error_text();
    EXPECT_EQ(*opened, nullptr);
    EXPECT_EQ(opened_pages(), std::vector<std::string>{service->url("/account")});
    // From here on opening fails, and the reason is expected at the end of the message the command
    // returns.
    opener_failure = "sem navegador";
    auto failed = call("auth_open_account");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error_text(), "Não foi possível abrir o link: sem navegador");
}

TEST_F(SteppedDeviceLoginTest, ANewSignInStopsTheOldPoller) {
    offer_code(device_code("OLD", 5));
    token_answers({device_error("authorization_pending")});
    ASSERT_TRUE(call("auth_start_login"));
    clock.wait_for_sleeps(1);  // the old poller waits for its first interval

    offer_code(device_code("NEW", 5));
    ASSERT_TRUE(call("auth_start_login"));
    Json shown = *call("auth_get_state");
    EXPECT_EQ(shown["flow"]["userCode"], "NEW");
    EXPECT_EQ(shown["flow"]["verificationUri"], page("NEW"));

    // Two waits began: the old one ended by the stop, the new one goes on once released.
    clock.wait_for_sleeps(2);
    clock.release();
    clock.release();
    // A third wait can begin only after the new poller has polled once and been told to keep
    // waiting, so the list of polls is settled when it is read. A surviving old poller would have
    // added "dev-OLD" to it.
    clock.wait_for_sleeps(3);
    EXPECT_EQ(polled_codes(), std::vector<std::string>{"dev-NEW"});

    ASSERT_TRUE(call("auth_cancel_login"));
    EXPECT_EQ((*call("auth_get_state"))["flow"], nullptr);
    // Nobody may make use of this release: a cancelled poller that still woke up would add a
    // second "dev-NEW".
    clock.release();
    EXPECT_EQ(polled_codes(), std::vector<std::string>{"dev-NEW"});
}

TEST_F(SteppedDeviceLoginTest, SigningOutDuringASignInEndsIt) {
    offer_code(device_code("MID", 5));
    // The token is ready from the outset, so a poller that outlived the sign-out would get it at
    // its first poll and store a session again.
    token_answers({token()});
    serve_user();
    ASSERT_TRUE(call("auth_start_login"));
    clock.wait_for_sleeps(1);
    ASSERT_TRUE(call("auth_sign_out"));
    clock.release();
    EXPECT_TRUE(polled_codes().empty());
    EXPECT_FALSE(std::filesystem::exists(session_file()));
    EXPECT_EQ(payloads_of("auth://state-changed").back(),
              Json::parse(R"({"signedIn":false,"user":null,"flow":null})"));
}

TEST(SaturatingClock, HugeExpiriesStayRepresentable) {
    const auto start = std::chrono::steady_clock::now();
    // The largest number of seconds does not fit the clock's finer ticks, and a plain addition
    // would overflow. The sum is held at the latest time point instead, while 600s is added
    // exactly.
    EXPECT_EQ(runtime::saturating_add(start, std::chrono::seconds::max()),
              std::chrono::steady_clock::time_point::max());
    EXPECT_EQ(runtime::saturating_add(start, 600s), start + 600s);
}

}  // namespace
}  // namespace qv::auth
