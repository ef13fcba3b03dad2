// Sessions run for real against loopback stand-ins: an HTTPS server for Kick's web API and realtime
// API, and a WebSocket server over TLS that speaks the chat server's protocol, both trusted through a
// throwaway CA. Time is a stepped manual clock: it moves only when the test lets a wait end.
#include "kick_chat/session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "base/service_urls.h"
#include "kick_chat/commands.h"
#include "kick_chat/registry.h"
#include "shell/dispatcher.h"
#include "shell/events.h"
#include "support/manual_clock.h"
#include "support/stub_server.h"
#include "support/test_tls.h"
#include "support/wss_peer.h"

namespace qv::kick_chat {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::PeerFrame;
using testing::RecordedRequest;
using testing::StubResponse;
using Frames = std::vector<PeerFrame>;

constexpr const char* kChannelPath = "/api/v2/channels/mychannel";
constexpr const char* kTokenPath = "/api/v1/realtime/auth/connection";
constexpr const char* kAddressPath = "/api/v1/realtime/connection";

struct SeenEvent {
    std::string name;
    Json payload;
    std::chrono::milliseconds at;  // virtual time since the test began
};

// Builds the expected payload with the production function, so comparisons test when a status is
// sent and not its format; the join test pins the format as text.
Json status(bool connected, const char* problem = nullptr) {
    return kick_chat_status_json("mychannel", connected,
                                 problem ? std::optional<std::string>(problem) : std::nullopt);
}

std::size_t count_text(const Frames& frames, const std::string& text) {
    std::size_t n = 0;
    for (const auto& frame : frames) n += frame.kind == PeerFrame::Kind::Text && frame.data == text;
    return n;
}

// Runs subscribe commands through a real dispatcher and lets sessions work on real threads. Events
// arrive through the sink, requests and frames through the two servers, and waits end when the
// test releases the clock. The mutex guards what those threads share with the test: events,
// threads, token times and the connect reply.
class KickChatSessionTest : public ::testing::Test {
  protected:
    // Stepped mode holds a waiting session until the test releases it, and start gives event times
    // a zero point.
    KickChatSessionTest() : clock(ManualClock::Mode::Stepped), start(clock.now()) {
        const Json overrides = {{"kick-api", web.base_url()},
                                {"kick-realtime", web.base_url()},
                                {"kick-realtime-ws", peer.base_url()}};
        apply_service_url_overrides(dump_compact(overrides).c_str());
        previous_sink = set_event_sink([this](std::string name, Json payload) {
            std::lock_guard lock(mutex);
            events.push_back({std::move(name), std::move(payload), elapsed()});
            changed.notify_all();
        });
        // Sessions run on threads the fixture owns, so they can be joined, and wait on the manual
        // clock in place of real time.
        dispatcher = std::make_unique<Dispatcher>(
            states, kick_chat_commands({.launch =
                                            [this](std::function<void()> body) {
                                                std::lock_guard lock(mutex);
                                                sessions.emplace_back(std::move(body));
                                            },
                                        .clock = &clock}));

        web.on("GET", kChannelPath,
               StubResponse::json(200, R"({"id":7,"slug":"mychannel","chatroom":{"id":42}})"));
        // The first request gets first_token and later ones later_token, which tells a renewed or
        // second token from the initial one. The time of each is kept for the refresh test.
        web.on("POST", kTokenPath, [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            token_times.push_back(elapsed());
            const std::string token = token_times.size() == 1 ? first_token : later_token;
            return StubResponse::json(200, dump_compact(Json{{"data", {{"token", token}}}}));
        });
        route_address(
            R"({"data":{"connections":[{"provider":"centrifugo","credentials":{"url":"{peer}/connection/websocket"}}]}})");
        // Plays the chat server: connect gets the configured reply, subscribe an acknowledgement
        // with its own number echoed. Refresh commands and "{}" answers get no reply.
        peer.set_responder([this](const std::string& text) -> std::vector<std::string> {
            // With exceptions turned off, text that does not parse gives a discarded value, which
            // is not an object and is dropped.
            auto message = nlohmann::json::parse(text, nullptr, false);
            if (!message.is_object()) return {};
            if (message.contains("connect")) {
                std::lock_guard lock(mutex);
                return {connect_reply};
            }
            if (message.contains("subscribe"))
                return {R"({"id":)" + message["id"].dump() + R"(,"subscribe":{"recoverable":true}})"};
            return {};
        });
    }

    // The order matters. Dropping the holds makes sessions unwanted, releasing the clock lets
    // their waits end so that they notice, and joining then returns. The sink is restored last
    // because running sessions still use this one, which captures the fixture.
    ~KickChatSessionTest() override {
        forget_window_kick_subscriptions("main");
        forget_window_kick_subscriptions("popout");
        clock.release_forever();
        join_sessions();
        set_event_sink(previous_sink);
    }

    std::chrono::milliseconds elapsed() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
    }

    // "{peer}" stands for the WebSocket stand-in's scheme, address and port.
    void route_address(std::string body, int status = 200) {
        body = std::regex_replace(body, std::regex("\\{peer\\}"), peer.base_url());
        // Gives the same address with an upper-case scheme: "wss" is cut off and "WSS" put in
        // front.
        body = std::regex_replace(body, std::regex("\\{PEER\\}"), "WSS" + peer.base_url().substr(3));
        web.on("POST", kAddressPath, StubResponse::json(status, body));
    }

    // The default name carries spaces and capitals, so a session reaching mychannel also shows
    // that the command normalised it.
    void subscribe(const std::string& window = "main", const std::string& channel = " MyChannel ") {
        std::optional<Result<Json>> answer;
        Invocation call{"kick_chat_subscribe", Json{{"channel", channel}}, window,
                        Reply([&](Result<Json> r) { answer.emplace(std::move(r)); })};
        ASSERT_TRUE(dispatcher->handle_invoke(std::move(call)));
        ASSERT_TRUE(answer && *answer) << (answer ? answer->error_text() : "no answer");
    }

    void unsubscribe(const std::string& window = "main") {
        Invocation call{"kick_chat_unsubscribe", Json{{"channel", "mychannel"}}, window,
                        Reply([](Result<Json>) {})};
        ASSERT_TRUE(dispatcher->handle_invoke(std::move(call)));
    }

    void join_sessions() {
        std::vector<std::thread> running;
        {
            std::lock_guard lock(mutex);
            // The threads are taken out under the lock but joined without it: a session that still
            // has an event to send needs the same mutex, and holding it here would deadlock.
            running.swap(sessions);
        }
        for (auto& session : running) session.join();
    }

    std::vector<SeenEvent> seen() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::vector<SeenEvent> seen(const std::string& name) {
        std::vector<SeenEvent> out;
        for (auto& event : seen())
            if (event.name == name) out.push_back(std::move(event));
        return out;
    }
    // Waits (bounded, for broken tests only) for the n-th event of that name (1 = the first).
    SeenEvent wait_for(const std::string& name, std::size_t n, const Json& payload = nullptr) {
        // Counts events of the name, and of the payload when one is given, up to the n-th. The
        // copy into found is made under the lock, before more events can arrive. The 60 s are real
        // time, not the manual clock's.
        std::unique_lock lock(mutex);
        SeenEvent found;
        const bool ok = changed.wait_for(lock, 60s, [&] {
            std::size_t k = 0;
            for (const auto& event : events)
                if (event.name == name && (payload.is_null() || event.payload == payload) && ++k == n)
                    return found = event, true;
            return false;
        });
        EXPECT_TRUE(ok) << "no " << name << " #" << n << " " << dump_compact(payload);
        return found;
    }
    // Here n counts statuses equal to this one: the second true is found whatever false statuses
    // lie between.
    SeenEvent wait_for_status(bool connected, std::size_t n = 1, const char* problem = nullptr) {
        return wait_for(kKickChatStatusEvent, n, status(connected, problem));
    }

    // Lets the session's waits end one after another until `done` holds while it waits.
    void step_until(const std::function<bool()>& done, const std::function<void()>& each_step = {}) {
        for (int steps = 0; steps < 100000; ++steps) {
            // Blocks until a session is waiting, so done() and each_step() look at a settled
            // state. Time moves at release_active(), after both, which means that done() sees the
            // moment before the step.
            clock.next_wait();
            if (done()) return;
            if (each_step) each_step();
            clock.release_active();
        }
        FAIL() << "never done";
    }

    std::vector<RecordedRequest> requests_to(const std::string& path) {
        std::vector<RecordedRequest> out;
        for (auto& request : web.requests())
            if (request.path == path) out.push_back(std::move(request));
        return out;
    }
    std::vector<std::string> token_client_ids() {
        std::vector<std::string> ids;
        for (const auto& request : requests_to(kTokenPath))
            ids.push_back(Json::parse(request.body)["client_id"].get<std::string>());
        return ids;
    }

    void set_connect_reply(std::string reply) {
        std::lock_guard lock(mutex);
        connect_reply = std::move(reply);
    }

    testing::TrustedTestCa trust;
    testing::StubServer web{trust.server_identity()};
    testing::WssPeer peer{trust.server_identity()};
    ManualClock clock;
    // Initialised from clock, so it has to be declared after it.
    const ManualClock::TimePoint start;
    ManagedStates states;
    std::unique_ptr<Dispatcher> dispatcher;
    EventSink previous_sink;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SeenEvent> events;
    std::vector<std::thread> sessions;
    std::vector<std::chrono::milliseconds> token_times;
    // Change the tokens before subscribing, as the token route reads them once a session runs.
    std::string first_token = "T";
    std::string later_token = "T2";
    // Without an expires flag no token refresh is planned; tests that need one replace this reply
    // first.
    std::string connect_reply = R"({"id":1,"connect":{"client":"c-1","version":"5.0","ping":25}})";
};

const std::string kConnect = R"({"connect":{"name":"quorvanto","token":"T"},"id":1})";
const std::string kSubscribe = R"({"id":2,"subscribe":{"channel":"chatrooms.42.v2"}})";

// The argument goes in as raw JSON and has to be a complete value with its escapes written out.
std::string publication(const std::string& data) {
    return R"({"push":{"channel":"chatrooms.42.v2","pub":{"data":)" + data + R"(,"offset":1}}})";
}

TEST_F(KickChatSessionTest, TheChatRoomIsJoinedAndPublicationsFlowInOrder) {
    subscribe();
    EXPECT_EQ(wait_for_status(true).payload.dump(),
              R"({"channel":"mychannel","connected":true,"problem":null})");
    ASSERT_TRUE(peer.wait_until([](const Frames& f) { return f.size() >= 2; }));
    EXPECT_EQ(peer.frames()[0].data, kConnect);
    EXPECT_EQ(peer.frames()[1].data, kSubscribe);

    // What went to Kick's HTTP side.
    auto lookups = requests_to(kChannelPath);
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].header("accept"), "application/json");
    EXPECT_EQ(lookups[0].header("user-agent"), "Quorvanto/1.31.2 (+https://quorvanto.com)");
    auto tokens = requests_to(kTokenPath);
    auto addresses = requests_to(kAddressPath);
    ASSERT_EQ(tokens.size(), 1u);
    ASSERT_EQ(addresses.size(), 1u);
    const std::string id = token_client_ids()[0];
    // The shape of a random UUID: the third group starts with version 4, the fourth with 8, 9, a
    // or b.
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(tokens[0].body, R"({"client_id":")" + id + R"("})");
    EXPECT_EQ(addresses[0].body,
              R"({"capabilities":{"accepted_providers":[{"provider":"centrifugo"}]},"client":{"id":")" + id +
                  R"(","type":"web"}})");
    for (const auto& request : {tokens[0], addresses[0]}) {
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_EQ(request.header("accept"), "application/json");
    }
    auto handshakes = peer.handshakes();
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0].target, "/connection/websocket");
    std::optional<std::string> agent;
    for (const auto& [name, value] : handshakes[0].headers)
        if (net::same_header_name(name, "user-agent")) agent = value;
    EXPECT_EQ(agent, "Quorvanto/1.31.2 (+https://quorvanto.com)");

    // A text in data keeps its inner JSON unparsed, an object becomes compact text with sorted
    // keys, and a binary message is read like a text one. The padded "{}" is a ping, which must
    // bring an answer and no envelope.
    peer.push_text(publication(R"({"event":"App\\Events\\ChatMessageEvent","data":"{\"id\":\"m1\"}"})"));
    peer.push_text(
        publication(R"({"event":"App\\Events\\ChatMessageEvent","data":{"b":2,"a":{"y":1,"x":0}}})"));
    peer.push_binary(publication(R"({"event":"App\\Events\\PinnedMessageCreatedEvent","data":"bin"})"));
    peer.push_text(" {}\n");
    wait_for(kKickChatEnvelopeEvent, 3);
    auto envelopes = seen(kKickChatEnvelopeEvent);
    ASSERT_EQ(envelopes.size(), 3u);
    EXPECT_EQ(envelopes[0].payload.dump(),
              R"({"channel":"mychannel","event":"App\\Events\\ChatMessageEvent","data":"{\"id\":\"m1\"}"})");
    EXPECT_EQ(envelopes[1].payload["data"], R"({"a":{"x":0,"y":1},"b":2})");
    EXPECT_EQ(envelopes[2].payload["event"], "App\\Events\\PinnedMessageCreatedEvent");
    EXPECT_EQ(envelopes[2].payload["data"], "bin");
    ASSERT_TRUE(peer.wait_until([](const Frames& f) { return count_text(f, "{}") == 1; }));

    // The last window leaves: the next check, at most 2 s later, closes the socket and ends it all.
    const std::size_t requests_before = web.request_count();
    const std::size_t events_before = seen().size();
    unsubscribe();
    EXPECT_LE(clock.next_wait(), 2000ms);
    clock.release_active();
    ASSERT_TRUE(peer.wait_until([](const Frames& f) { return f.back().kind == PeerFrame::Kind::Close; }));
    join_sessions();
    EXPECT_EQ(web.request_count(), requests_before);
    // Leaving is quiet: no disconnected status follows the close.
    EXPECT_EQ(seen().size(), events_before);
    EXPECT_EQ(peer.connection_count(), 1u);
}

// A connect reply and the silence after which the attempt has to end, counted from the connected
// status.
struct SilenceCase {
    const char* connect;
    std::chrono::milliseconds limit;
};

class KickChatSilenceTest : public KickChatSessionTest, public ::testing::WithParamInterface<SilenceCase> {};

// WebSocket pings from the server come all along; only texts and binary messages count as activity.
TEST_P(KickChatSilenceTest, SilenceForThreePingIntervalsEndsTheAttempt) {
    set_connect_reply(GetParam().connect);
    subscribe();
    const auto connected_at = wait_for_status(true).at;
    // A WebSocket ping is sent before each release; if pings counted as activity, the limit would
    // keep moving and step_until would give up.
    step_until([&] { return seen(kKickChatStatusEvent).size() >= 2; }, [&] { peer.push_ping(); });
    const SeenEvent dropped = seen(kKickChatStatusEvent)[1];
    EXPECT_EQ(dropped.payload, status(false));
    EXPECT_EQ(dropped.at - connected_at, GetParam().limit);
    // It was connected, so the next cycle comes 2 s later.
    EXPECT_EQ(clock.next_wait(), 2000ms);
}

// Three intervals each: a ping of 2 is raised to 5 and gives 15 s, 600 is lowered to 120 and gives
// 360 s, and 0 falls back to 25 and gives 75 s.
INSTANTIATE_TEST_SUITE_P(Pings, KickChatSilenceTest,
                         ::testing::Values(SilenceCase{R"({"id":1,"connect":{"ping":2}})", 15s},
                                           SilenceCase{R"({"id":1,"connect":{"ping":600}})", 360s},
                                           SilenceCase{R"({"id":1,"connect":{"ping":0}})", 75s}));

// A connect reply and how long after connecting the second token should be requested.
struct RefreshCase {
    const char* connect;
    std::chrono::milliseconds after;
};

class KickChatRefreshTest : public KickChatSessionTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(KickChatRefreshTest, TheTokenIsRenewedBeforeItExpires) {
    set_connect_reply(GetParam().connect);
    subscribe();
    const auto connected_at = wait_for_status(true).at;
    auto refreshed = [&] {
        for (const auto& frame : peer.frames())
            if (frame.data.find("refresh") != std::string::npos) return true;
        return false;
    };
    // The server pings with "{}" every minute of the clock, as Kick does, and the client answers.
    auto last_ping = connected_at;
    std::size_t pings = 0;
    // Without traffic the attempt would end after three ping intervals, 360 s in the first case,
    // long before its refresh at 2880 s. A "{}" per virtual minute keeps it alive.
    step_until(refreshed, [&] {
        if (elapsed() - last_ping < 60s) return;
        last_ping = elapsed();
        peer.push_text("{}");
        ++pings;
        // The answer proves that the session has read the ping, so its activity is noted before
        // time moves on.
        ASSERT_TRUE(peer.wait_until([&](const Frames& f) { return count_text(f, "{}") == pings; }));
        // Wait until the session is idle again, because step_until releases the clock right after
        // this returns.
        clock.next_wait();
    });
    std::vector<std::string> refreshes;
    for (const auto& frame : peer.frames())
        if (frame.data.find("refresh") != std::string::npos) refreshes.push_back(frame.data);
    // Number 3 follows connect and subscribe, and T2 shows that a new token was fetched.
    EXPECT_EQ(refreshes, std::vector<std::string>{R"({"id":3,"refresh":{"token":"T2"}})"});
    std::lock_guard lock(mutex);
    ASSERT_EQ(token_times.size(), 2u);
    EXPECT_EQ(token_times[1] - connected_at, GetParam().after);
}

// The refresh comes at 80% of the ttl, 3600 x 0.8 = 2880 s, but no sooner than 30 s: a ttl of 10
// would give 8. The second case gets by without a "{}", as 30 s lies within its 75 s silence
// limit.
INSTANTIATE_TEST_SUITE_P(
    Ttls, KickChatRefreshTest,
    ::testing::Values(RefreshCase{R"({"id":1,"connect":{"ping":120,"expires":true,"ttl":3600}})", 2880s},
                      RefreshCase{R"({"id":1,"connect":{"expires":true,"ttl":10}})", 30s}));

// The channel API's answer, the problem it should be reported as, and the pauses expected between
// lookups.
struct LookupCase {
    int status;
    const char* body;
    const char* problem;
    std::vector<std::chrono::milliseconds> pauses;
};

class KickChatLookupTest : public KickChatSessionTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(KickChatLookupTest, AFailedLookupIsReportedAndRetried) {
    web.on("GET", kChannelPath, StubResponse::json(GetParam().status, GetParam().body));
    subscribe();
    for (std::size_t n = 0; n < GetParam().pauses.size(); ++n) {
        // By the time the session pauses, its lookup and report are done, so the counts below can
        // be compared exactly: n + 1 of both, with n counted from zero.
        EXPECT_EQ(clock.next_wait(), GetParam().pauses[n]) << "pause " << n + 1;
        EXPECT_EQ(seen(kKickChatStatusEvent).size(), n + 1);
        EXPECT_EQ(seen(kKickChatStatusEvent).back().payload, status(false, GetParam().problem));
        EXPECT_EQ(requests_to(kChannelPath).size(), n + 1);
        clock.release_active();
    }
    // Leaving during a pause ends the session when the pause is over: no lookup, no event.
    clock.next_wait();
    const std::size_t events_before = seen().size();
    unsubscribe();
    clock.release_active();
    join_sessions();
    // One lookup came before the first pause and one after each pause released in the loop; the
    // pause that ended after leaving added none.
    EXPECT_EQ(requests_to(kChannelPath).size(), GetParam().pauses.size() + 1);
    EXPECT_EQ(seen().size(), events_before);
    // Without a chat room number there is nothing to join, so no token is asked for.
    EXPECT_TRUE(requests_to(kTokenPath).empty());
    EXPECT_EQ(peer.connection_count(), 0u);
}

// Doubling from 2 s, with 32 cut to 30 and held there.
const std::vector<std::chrono::milliseconds> kBackOff = {2s, 4s, 8s, 16s, 30s, 30s};

// A 404 is reported as missing and waits a steady 60 s. 403 and 500 read as blocked. A 200 whose
// chat room id is negative, a string or absent, or whose body does not parse, is unreachable; the
// latter two kinds share the growing back-off.
INSTANTIATE_TEST_SUITE_P(
    Answers, KickChatLookupTest,
    ::testing::Values(LookupCase{404, R"({"message":"Not found"})", "missing", {60s, 60s}},
                      LookupCase{403, "<html>blocked</html>", "blocked", kBackOff},
                      LookupCase{500, "{}", "blocked", kBackOff},
                      LookupCase{200, R"({"chatroom":{"id":-5}})", "unreachable", {2s, 4s}},
                      LookupCase{200, R"({"chatroom":{"id":"42"}})", "unreachable", {2s}},
                      LookupCase{200, R"({"chatroom":null})", "unreachable", {2s}},
                      LookupCase{200, "not json", "unreachable", {2s}}));

// The address API's answer and the path the socket should open; /connection/websocket is the
// default used when the answer offers nothing usable.
struct AddressCase {
    int status;
    const char* body;
    const char* target;
};

class KickChatAddressTest : public KickChatSessionTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(KickChatAddressTest, TheWebSocketAddressIsChosenSafely) {
    route_address(GetParam().body, GetParam().status);
    subscribe();
    // Even a refused or broken answer must end in a connection, since the default address remains.
    wait_for_status(true);
    auto handshakes = peer.handshakes();
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0].target, GetParam().target);
}

// Entries that are not objects or name another provider are passed over, and the first centrifugo
// entry decides: without credentials it leads to the default, even though a usable one follows.
// The ws scheme, an upper-case WSS and a host other than the configured one are refused as well,
// so the default is used.
INSTANTIATE_TEST_SUITE_P(
    Answers, KickChatAddressTest,
    ::testing::Values(
        AddressCase{500, "{}", "/connection/websocket"},
        AddressCase{200, "not json", "/connection/websocket"},
        AddressCase{
            200,
            R"({"data":{"connections":[{"provider":"centrifugo","credentials":{"url":"{peer}/given?k=1"}}]}})",
            "/given?k=1"},
        AddressCase{200,
                    R"({"data":{"connections":[7,{"provider":"pusher","credentials":{"url":"{peer}/other"}},)"
                    R"({"provider":"centrifugo","credentials":{"url":"{peer}/given"}}]}})",
                    "/given"},
        AddressCase{200,
                    R"({"data":{"connections":[{"provider":"centrifugo"},)"
                    R"({"provider":"centrifugo","credentials":{"url":"{peer}/given"}}]}})",
                    "/connection/websocket"},
        AddressCase{
            200,
            R"({"data":{"connections":[{"provider":"centrifugo","credentials":{"url":"ws://127.0.0.1:9/given"}}]}})",
            "/connection/websocket"},
        AddressCase{
            200,
            R"({"data":{"connections":[{"provider":"centrifugo","credentials":{"url":"{PEER}/given"}}]}})",
            "/connection/websocket"},
        AddressCase{
            200,
            R"({"data":{"connections":[{"provider":"centrifugo","credentials":{"url":"wss://localhost:9/given"}}]}})",
            "/connection/websocket"}));

struct EndCase {
    // Also used as the test's name suffix, so it may hold no spaces or punctuation.
    const char* what;
    std::function<void(testing::WssPeer&)> end;
};

class KickChatEndTest : public KickChatSessionTest, public ::testing::WithParamInterface<EndCase> {};

// Whatever ends a connected attempt, the session reports it and comes back 2 s later with a fresh
// client id, token and socket.
TEST_P(KickChatEndTest, TheSessionReconnectsAfterTheAttemptEnds) {
    subscribe();
    wait_for_status(true);
    GetParam().end(peer);
    wait_for_status(false);
    EXPECT_EQ(clock.next_wait(), 2000ms);
    clock.release_active();
    wait_for_status(true, 2);
    EXPECT_EQ(peer.connection_count(), 2u);
    // The chat room number is looked up again as well and not remembered.
    EXPECT_EQ(requests_to(kChannelPath).size(), 2u);
    auto ids = token_client_ids();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
}

// 1,048,577 is one byte more than 1024 x 1024. The other cases cover an error reply, a disconnect
// push, a close frame and a hang-up.
INSTANTIATE_TEST_SUITE_P(
    Ends, KickChatEndTest,
    ::testing::Values(EndCase{"MessageOverOneMebibyte",
                              [](testing::WssPeer& p) { p.push_text(std::string(1'048'577, 'x')); }},
                      EndCase{"ErrorReply",
                              [](testing::WssPeer& p) {
                                  p.push_text(
                                      R"({"id":2,"error":{"code":103,"message":"permission denied"}})");
                              }},
                      EndCase{"DisconnectPush",
                              [](testing::WssPeer& p) {
                                  p.push_text(R"({"push":{"disconnect":{"code":3005,"reason":"expired"}}})");
                              }},
                      EndCase{"CloseFrame", [](testing::WssPeer& p) { p.send_close(); }},
                      EndCase{"HangUp", [](testing::WssPeer& p) { p.hang_up(); }}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.what); });

TEST_F(KickChatSessionTest, AMessageOfExactlyOneMebibyteIsRead) {
    subscribe();
    wait_for_status(true);
    // The data fills what the wrapper leaves, so the whole message, not the data alone, measures
    // 1,048,576 bytes.
    const std::string data(1'048'576 - publication(R"({"event":"E","data":""})").size(), 'y');
    peer.push_text(publication(R"({"event":"E","data":")" + data + R"("})"));
    EXPECT_EQ(wait_for(kKickChatEnvelopeEvent, 1).payload["data"].get<std::string>().size(), data.size());
}

TEST_F(KickChatSessionTest, AnEmptyTokenFailsTheAttemptAndNoSecretIsShown) {
    // The first attempt gets no token and must fail before a socket opens; the second gets a
    // recognisable one to search for.
    first_token = "";
    later_token = "tok-Segredo-8d1f2a";
    ::testing::internal::CaptureStderr();
    subscribe();
    wait_for_status(false);
    EXPECT_EQ(peer.connection_count(), 0u);
    EXPECT_EQ(clock.next_wait(), 2000ms);
    clock.release_active();
    wait_for_status(true);
    ASSERT_TRUE(peer.wait_until([](const Frames& f) { return !f.empty(); }));
    EXPECT_EQ(peer.frames()[0].data,
              R"({"connect":{"name":"quorvanto","token":"tok-Segredo-8d1f2a"},"id":1})");
    auto ids = token_client_ids();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);

    // The disconnect takes the session through its failure path after it has used the token, where
    // a log line could repeat it.
    peer.push_text(R"({"push":{"disconnect":{"code":3500}}})");
    wait_for_status(false, 2);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged.find(later_token), std::string::npos) << logged;
    for (const auto& event : seen()) EXPECT_EQ(event.payload.dump().find(later_token), std::string::npos);
}

TEST_F(KickChatSessionTest, TwoWindowsShareOneSessionUntilBothHaveGone) {
    subscribe("main");
    subscribe("popout", "mychannel");
    wait_for_status(true);
    forget_window_kick_subscriptions("main");
    // The pop-out still holds the channel: the checks go on and nothing closes.
    for (int tick = 0; tick < 3; ++tick) {
        clock.next_wait();
        clock.release_active();
    }
    // With the session waiting, the count is settled: connect and subscribe, nothing more.
    clock.next_wait();
    EXPECT_EQ(peer.frames().size(), 2u);
    // Dropped while the session waits, so the check after the release is the first to see it.
    forget_window_kick_subscriptions("popout");
    clock.release_active();
    ASSERT_TRUE(peer.wait_until([](const Frames& f) { return f.back().kind == PeerFrame::Kind::Close; }));
    join_sessions();
    EXPECT_EQ(requests_to(kChannelPath).size(), 1u);
    EXPECT_EQ(peer.connection_count(), 1u);
}

TEST_F(KickChatSessionTest, ComingBackStartsASecondSessionAndTheFirstEndsAtItsCheck) {
    subscribe();
    wait_for_status(true);
    unsubscribe();
    // This comes before the first session has checked, so both run side by side for a moment under
    // different numbers.
    subscribe();
    wait_for_status(true, 2);
    EXPECT_EQ(peer.connection_count(), 2u);
    // The first session's next check sees the newer generation and closes its own socket only.
    clock.next_wait();
    clock.release_active();
    ASSERT_TRUE(peer.wait_until([](const Frames& f) { return f.back().kind == PeerFrame::Kind::Close; }));
    const Frames frames = peer.frames();
    EXPECT_EQ(frames.back().connection, 0u);
    // A lower bound, because the registry is shared by the process and earlier tests may have
    // raised the number.
    EXPECT_GE(kick_chat_registry().generation("mychannel"), 2u);
    std::size_t closes = 0;
    for (const auto& frame : frames) closes += frame.kind == PeerFrame::Kind::Close;
    EXPECT_EQ(closes, 1u);
}

}  // namespace
}  // namespace qv::kick_chat
