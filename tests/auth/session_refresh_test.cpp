/*
 * Checks how a stored session is looked up at the account service and what becomes of it: a
 * complete user is saved, a 401 ends the session, and other failures leave it as it was. A typical
 * test stores a session, routes an answer for get-session and calls auth_refresh, then compares
 * the command's answer with the file, the events and the recorded requests. Two tests add a second
 * thread, one to hold a reply back while a sign-out runs, one for the periodic task on a stepped
 * clock.
 */
#include "auth/session_refresh.h"

#include <gtest/gtest.h>

#include <thread>

#include "account/account_client.h"
#include "auth/commands.h"
#include "support/account_stand_in.h"

namespace qv::auth {
namespace {

using namespace std::chrono_literals;
using testing::kSessionToken;
using testing::RecordedRequest;
using testing::StubResponse;

const Json kStoredUserWhole = Json::parse(testing::kStandInUserWhole);

class SessionRefreshTest : public testing::AccountStandInTest {
  protected:
    SessionRefreshTest() : AccountStandInTest(auth_commands()) {}

    std::size_t get_session_requests() const { return requests_to("/api/auth/get-session").size(); }
};

TEST_F(SessionRefreshTest, TheClientHasItsLimitsAndName) {
    const auto& options = account::auth_http_client().options();
    EXPECT_EQ(options.user_agent, "Quorvanto/1.31.2 (linux)");
    EXPECT_EQ(options.timeouts.total, 15s);
    // No request can hang: connecting and silence are bounded on their own too.
    EXPECT_GT(options.timeouts.connect.count(), 0);
    EXPECT_GT(options.timeouts.inactivity.count(), 0);
    // Equal addresses show that both calls hand out the same client and do not build a new one
    // each time.
    EXPECT_EQ(&account::auth_http_client(), &account::auth_http_client());
}

TEST_F(SessionRefreshTest, WithoutATokenNothingHappens) {
    auto status = call("auth_refresh");
    ASSERT_TRUE(status) << status.error_text();
    EXPECT_EQ(*status, Json::parse(R"({"signedIn":false,"user":null,"flow":null})"));
    EXPECT_EQ(service->request_count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(session_file()));
    // Without a token there is nothing to announce. A refresh that does have one announces its
    // result even when the user stays the same.
    EXPECT_TRUE(seen_events().empty());
}

TEST_F(SessionRefreshTest, AUserFromTheServiceIsStored) {
    // Another user is stored first, so that the comparison below proves the replacement. The
    // additional "session" member of the answer must not end up in the file.
    store_session(kSessionToken, R"({"id":"old","email":"o@example.com","name":"Old"})");
    route("GET", "/api/auth/get-session",
          StubResponse::json(
              200, R"({"session":{"x":1},"user":{"id":"u-1","email":"ana@example.com","name":"Ana"}})"));
    auto status = call("auth_refresh");
    ASSERT_TRUE(status) << status.error_text();
    EXPECT_EQ(*status, (Json{{"signedIn", true}, {"user", kStoredUserWhole}, {"flow", nullptr}}));
    EXPECT_EQ(stored_session(), (Json{{"access_token", kSessionToken}, {"user", kStoredUserWhole}}));
    EXPECT_EQ(session_mode(), 0600u);
    EXPECT_EQ(payloads_of("auth://state-changed"), std::vector<Json>{*status});

    auto sent = requests_to("/api/auth/get-session");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer ") + kSessionToken);
    EXPECT_EQ(sent[0].header("User-Agent"), "Quorvanto/1.31.2 (linux)");
}

TEST_F(SessionRefreshTest, ARejectedTokenEndsTheSession) {
    store_session(kSessionToken);
    // The rejection is not reported as an error: the command succeeds and answers with the
    // signed-out state, which is also what the event carries.
    route("GET", "/api/auth/get-session", StubResponse::json(401, R"({"error":"unauthorized"})"));
    auto status = call("auth_refresh");
    ASSERT_TRUE(status) << status.error_text();
    EXPECT_EQ(*status, Json::parse(R"({"signedIn":false,"user":null,"flow":null})"));
    EXPECT_FALSE(std::filesystem::exists(session_file()));
    EXPECT_EQ(payloads_of("auth://state-changed"), std::vector<Json>{*status});
}

TEST_F(SessionRefreshTest, AnyOtherOutcomeKeepsTheSession) {
    struct Case {
        const char* what;
        // Setup is deferred to the case's own turn. Done up front, each route would replace the
        // one before it, and stopping the service would affect all the cases.
        std::function<void()> arrange;
    };
    // A 200 whose body holds no complete user counts as a failed lookup, just like a 500 or a lost
    // connection, and so does not sign the user out.
    const Case cases[] = {
        {"null body", [&] { route("GET", "/api/auth/get-session", StubResponse::json(200, "null")); }},
        {"user null",
         [&] { route("GET", "/api/auth/get-session", StubResponse::json(200, R"({"user":null})")); }},
        {"user incomplete",
         [&] { route("GET", "/api/auth/get-session", StubResponse::json(200, R"({"user":{"id":"x"}})")); }},
        {"not JSON", [&] { route("GET", "/api/auth/get-session", StubResponse::json(200, "{\"user\":")); }},
        {"oversized",
         [&] {
             route("GET", "/api/auth/get-session",
                   StubResponse::json(200, "{\"pad\":\"" + std::string(9u << 20, 'x') + "\"}"));
         }},
        {"server error",
         [&] { route("GET", "/api/auth/get-session", StubResponse::text(500, "<html>oops</html>")); }},
        {"hang-up",
         [&] {
             StubResponse gone;
             gone.hang_up = true;
             route("GET", "/api/auth/get-session", gone);
         }},
        {"no network", [&] { stop_service(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store_session(kSessionToken);
        const auto before = seen_events().size();
        c.arrange();
        auto status = call("auth_refresh");
        ASSERT_TRUE(status) << status.error_text();
        EXPECT_EQ(*status, (Json{{"signedIn", true}, {"user", kStoredUserWhole}, {"flow", nullptr}}));
        // Rewritten with the same content, as the store writes it.
        EXPECT_EQ(stored_session(), (Json{{"access_token", kSessionToken}, {"user", kStoredUserWhole}}));
        // A lookup that failed is still announced once, with the user already stored.
        EXPECT_EQ(seen_events().size(), before + 1);
        // The "no network" case leaves no service behind, so it is started again for whatever runs
        // next.
        if (!service) start_service();
    }
}

TEST_F(SessionRefreshTest, AnUntrustedServiceGetsNoRequest) {
    // The impostor's certificate comes from a CA the client does not know, so the TLS handshake
    // fails before a request, and with it the bearer token, is sent. That counts as a failed
    // lookup and not as a rejected token, so the user stays signed in.
    testing::TestCa stranger("Someone Else's CA");
    testing::StubServer impostor(stranger.issue_server());
    apply_service_url_overrides(Json{{"account", impostor.base_url()}}.dump().c_str());
    store_session(kSessionToken);
    auto status = call("auth_refresh");
    ASSERT_TRUE(status) << status.error_text();
    EXPECT_EQ((*status)["signedIn"], true);
    EXPECT_EQ(impostor.request_count(), 0u);
    EXPECT_EQ(std::get<UserError>(fetch_session(kSessionToken)).text.rfind("get-session: ", 0), 0u);
}

TEST_F(SessionRefreshTest, LookupsNameWhatWentWrong) {
    route("GET", "/api/auth/get-session", StubResponse::text(503, "busy"));
    // fetch_session returns a variant: a UserError whose text starts with the step that failed, or
    // TokenRejected for a 401. std::get throws if another alternative is held, so a wrong kind of
    // outcome fails the test as well.
    EXPECT_EQ(std::get<UserError>(fetch_session("t")).text, "get-session: HTTP 503 Service Unavailable");
    route("GET", "/api/auth/get-session", StubResponse::text(599, "odd"));
    EXPECT_EQ(std::get<UserError>(fetch_session("t")).text, "get-session: HTTP 599 <unknown status code>");
    route("GET", "/api/auth/get-session", StubResponse::json(200, R"({"user":null})"));
    EXPECT_EQ(std::get<UserError>(fetch_session("t")).text.rfind("get-session parse: invalid type: null", 0),
              0u);
    route("GET", "/api/auth/get-session", StubResponse::json(401, ""));
    EXPECT_TRUE(std::holds_alternative<TokenRejected>(fetch_session("t")));
}

TEST_F(SessionRefreshTest, AFailedSaveIsAnsweredAndNotAnnounced) {
    store_session(kSessionToken);
    route("GET", "/api/auth/get-session", StubResponse::json(500, ""));
    // Saving goes through a ".tmp" file beside the session, and a directory standing in its place
    // makes that fail. The 500 above only leads to the session being rewritten unchanged, so the
    // error can come from the save alone.
    std::filesystem::create_directories(session_file().string() + ".tmp");
    auto status = call("auth_refresh");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error_text(), "Erro ao salvar sessão: File exists");
    EXPECT_TRUE(seen_events().empty());
}

TEST_F(SessionRefreshTest, AnEmptyTokenIsSentButDoesNotSignIn) {
    // An empty token is not the same as a missing one: the state reads as signed out, yet the
    // refresh still sends it, and the 401 then removes the file.
    store_session("");
    EXPECT_EQ((*call("auth_get_state"))["signedIn"], false);
    route("GET", "/api/auth/get-session", StubResponse::json(401, ""));
    ASSERT_TRUE(call("auth_refresh"));
    auto sent = requests_to("/api/auth/get-session");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer");  // "Bearer " as read back, trailing blank trimmed
    EXPECT_FALSE(std::filesystem::exists(session_file()));
}

TEST_F(SessionRefreshTest, ARefreshFinishingAfterSignOutDoesNotRestoreTheSession) {
    store_session(kSessionToken);
    // The first promise reports that the request has reached the service, the second lets the
    // reply go out. A promise can be set only once, so the route must be asked a single time.
    std::promise<void> asked;
    std::promise<void> go_on;
    // A shared_future can be copied into the handler; a plain future cannot.
    auto answer_later = go_on.get_future().share();
    route("GET", "/api/auth/get-session", [&, answer_later](const RecordedRequest&) {
        asked.set_value();
        answer_later.wait();
        return StubResponse::json(200, std::string("{\"user\":") + testing::kStandInUser + "}");
    });
    route("POST", "/api/auth/sign-out", StubResponse::json(200, "{}"));

    auto refreshing = std::async(std::launch::async, [this] { return call("auth_refresh"); });
    // Makes the order certain: the refresh has already sent its token when the sign-out begins.
    asked.get_future().wait();
    ASSERT_TRUE(call("auth_sign_out"));
    EXPECT_FALSE(std::filesystem::exists(session_file()));
    // Only now does a valid user arrive. The refresh has to notice that the session it started
    // from is gone and drop the result, or it would write the file again.
    go_on.set_value();

    auto status = refreshing.get();
    ASSERT_TRUE(status) << status.error_text();
    EXPECT_EQ(*status, Json::parse(R"({"signedIn":false,"user":null,"flow":null})"));
    EXPECT_FALSE(std::filesystem::exists(session_file()));
}

class PeriodicRefreshTest : public testing::AccountStandInTest {
  protected:
    PeriodicRefreshTest() : AccountStandInTest(auth_commands(), testing::ManualClock::Mode::Stepped) {}
};

TEST_F(PeriodicRefreshTest, EveryFiveHoursWhileATokenIsStored) {
    route("GET", "/api/auth/get-session",
          StubResponse::json(200, std::string("{\"user\":") + testing::kStandInUser + "}"));
    // Leaving the scope requests a stop and joins, so the task ends before the fixture it uses.
    // The stop must also end the third wait, which is never released.
    std::jthread task([this](std::stop_token stop) { refresh_session_periodically(*auth, stop); });

    // The task waits before its first refresh, 5 × 3600 = 18,000 seconds, so nothing is sent at
    // the start.
    EXPECT_EQ(clock.wait_for_sleeps(1), std::vector<std::chrono::milliseconds>{18'000s});
    EXPECT_EQ(service->request_count(), 0u);
    clock.release();  // five hours on, still signed out: nothing is sent
    // The beginning of the second wait shows that the first round is over; without it the zero
    // below might merely have been read too early. The third wait does the same for the round with
    // a token.
    clock.wait_for_sleeps(2);
    EXPECT_EQ(service->request_count(), 0u);

    store_session(kSessionToken);
    clock.release();
    auto waits = clock.wait_for_sleeps(3);
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{18'000s, 18'000s, 18'000s}));
    EXPECT_EQ(requests_to("/api/auth/get-session").size(), 1u);
    EXPECT_EQ(payloads_of("auth://state-changed").size(), 1u);
}

}  // namespace
}  // namespace qv::auth
