#include "connectivity/connectivity.h"

#include <gtest/gtest.h>

#include <thread>

#include "auth/commands.h"
#include "support/account_stand_in.h"

namespace qv::connectivity {
namespace {

using namespace std::chrono_literals;
using testing::kSessionToken;
using testing::RecordedRequest;
using testing::StubResponse;

// The base fixture takes a single command table, so the account commands and the connectivity
// commands are joined here.
std::vector<CommandDef> rows() {
    auto all = auth::auth_commands();
    for (auto& row : connectivity_commands()) all.push_back(std::move(row));
    return all;
}

class ConnectivityTest : public testing::AccountStandInTest {
  protected:
    // The base class is built first, so states and clock exist by the time the state is emplaced.
    // In Free mode a sleep is recorded and returns without a release(); Stepped mode holds it
    // until the test releases it.
    explicit ConnectivityTest(testing::ManualClock::Mode mode = testing::ManualClock::Mode::Free)
        : AccountStandInTest(rows(), mode), state(states.emplace<ConnectivityState>(clock)) {
        route("GET", "/", StubResponse::text(200, "<html>account</html>", "text/html"));
        route("GET", "/api/auth/get-session",
              StubResponse::json(200, std::string("{\"user\":") + testing::kStandInUser + "}"));
    }

    std::vector<Json> flags() { return payloads_of("connectivity://changed"); }
    std::size_t refreshes() const { return requests_to("/api/auth/get-session").size(); }

    ConnectivityState& state;
};

// Stepped time lets a test change the service while the watcher is held in a sleep, so each probe
// meets a known situation.
class ConnectivityWatchTest : public ConnectivityTest {
  protected:
    ConnectivityWatchTest() : ConnectivityTest(testing::ManualClock::Mode::Stepped) {}
};

TEST_F(ConnectivityWatchTest, OfflineAfterTwoProbesOnlineAgainWithOneRefresh) {
    store_session(kSessionToken);
    // The jthread's destructor requests a stop and joins, so the watcher ends before the fixture
    // members it uses are destroyed.
    std::jthread watch([this](std::stop_token stop) { watch_connectivity(state, *auth, stop); });

    // Reachable at start: online once, and no refresh (the flag started online).
    EXPECT_EQ(clock.wait_for_sleeps(1), (Waits{18'000s}));
    EXPECT_EQ(flags(), std::vector<Json>{true});
    EXPECT_EQ(refreshes(), 0u);
    EXPECT_EQ(requests_to("/").size(), 1u);

    // The service goes down while the watcher is still held in its five-hour wait (18,000 s);
    // release() then lets the next probe run into the failure.
    stop_service();
    clock.release();
    // The first probe failed: a second one comes two seconds later.
    EXPECT_EQ(clock.wait_for_sleeps(2), (Waits{18'000s, 2s}));
    EXPECT_EQ(flags(), std::vector<Json>{true});
    clock.release();
    // The second failure in a row turns the flag. While offline, the loop waits 30 seconds between
    // rounds instead of five hours.
    EXPECT_EQ(clock.wait_for_sleeps(3), (Waits{18'000s, 2s, 30s}));
    EXPECT_EQ(flags(), (std::vector<Json>{true, false}));
    EXPECT_FALSE(state.online());

    // Still away: offline again, announced again.
    clock.release();
    clock.wait_for_sleeps(4);
    clock.release();
    EXPECT_EQ(clock.wait_for_sleeps(5), (Waits{18'000s, 2s, 30s, 2s, 30s}));
    EXPECT_EQ(flags(), (std::vector<Json>{true, false, false}));

    start_service();
    clock.release();
    EXPECT_EQ(clock.wait_for_sleeps(6), (Waits{18'000s, 2s, 30s, 2s, 30s, 18'000s}));
    EXPECT_EQ(flags(), (std::vector<Json>{true, false, false, true}));
    // The refresh ran to its end before the five-hour wait began.
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(payloads_of("auth://state-changed").size(), 1u);
    EXPECT_EQ(requests_to("/api/auth/get-session")[0].header("Authorization"),
              std::string("Bearer ") + kSessionToken);
}

TEST_F(ConnectivityTest, AnyAnswerCountsAsReachable) {
    // Even a 503 proves that the network and the service answer. The 64 KiB body checks that a
    // large page does not turn the result.
    for (int status : {200, 404, 503}) {
        route("GET", "/", StubResponse::text(status, std::string(64u << 10, 'x')));
        EXPECT_TRUE(probe_connectivity()) << status;
    }
    StubResponse silent;
    silent.hang_up = true;
    route("GET", "/", silent);
    EXPECT_FALSE(probe_connectivity());
    // A single probe never waits; the two-second retry belongs to its callers.
    EXPECT_TRUE(clock.sleeps().empty());
}

// The certificate comes from an authority outside the test trust, so the connection fails before a
// request is sent, hence the count of zero.
TEST_F(ConnectivityTest, AnUntrustedServiceIsOffline) {
    testing::TestCa stranger("Someone Else's CA");
    testing::StubServer impostor(stranger.issue_server());
    apply_service_url_overrides(Json{{"account", impostor.base_url()}}.dump().c_str());
    EXPECT_FALSE(probe_connectivity());
    EXPECT_EQ(impostor.request_count(), 0u);
}

TEST_F(ConnectivityTest, TheFlagIsOnlineBeforeAnyCheck) {
    auto flag = call("get_connectivity");
    ASSERT_TRUE(flag);
    EXPECT_EQ(*flag, true);
    EXPECT_EQ(service->request_count(), 0u);
}

TEST_F(ConnectivityTest, ACheckWhileOnlineAnnouncesAndRefreshesNothing) {
    store_session(kSessionToken);
    auto checked = call("connectivity_check");
    ASSERT_TRUE(checked);
    EXPECT_EQ(*checked, true);
    // The check still announces its result once, even though the flag was online already. The
    // session refresh is what stays out, as it needs a change from offline.
    EXPECT_EQ(flags(), std::vector<Json>{true});
    EXPECT_EQ(refreshes(), 0u);
}

TEST_F(ConnectivityTest, ACheckWithoutNetworkAnswersOfflineAfterTheSecondProbe) {
    stop_service();
    auto checked = call("connectivity_check");
    ASSERT_TRUE(checked);
    EXPECT_EQ(*checked, false);
    // One wait between two failed probes, and a single offline announcement for the pair.
    EXPECT_EQ(clock.sleeps(), (Waits{2s}));
    EXPECT_EQ(flags(), std::vector<Json>{false});
    EXPECT_EQ(*call("get_connectivity"), false);
}

TEST_F(ConnectivityTest, ACheckThatFindsTheNetworkBackAnswersBeforeItsRefreshEnds) {
    store_session(kSessionToken);
    // Sets the starting point and announces it, which accounts for the first false in flags()
    // below.
    set_connectivity(state, false);
    std::promise<void> go_on;
    auto answer_later = go_on.get_future().share();
    route("GET", "/api/auth/get-session", [answer_later](const RecordedRequest&) {
        answer_later.wait();
        return StubResponse::json(200, std::string("{\"user\":") + testing::kStandInUser + "}");
    });
    // The refresh is blocked until go_on is set further down, so this call would hang if the
    // command waited for the refresh to finish.
    auto checked = call("connectivity_check");
    ASSERT_TRUE(checked);
    EXPECT_EQ(*checked, true);
    EXPECT_TRUE(payloads_of("auth://state-changed").empty());
    go_on.set_value();
    // The refresh now ends on its own in the background, so its event has to be waited for before
    // the counts are read.
    Json refreshed = wait_for_event("auth://state-changed", [](const Json&) { return true; });
    EXPECT_EQ(refreshed["signedIn"], true);
    EXPECT_EQ(flags(), (std::vector<Json>{false, true}));
    EXPECT_EQ(refreshes(), 1u);
}

}  // namespace
}  // namespace qv::connectivity
