// The signaller against a loopback HTTPS stand-in of the signalling service that speaks WebChannel:
// chooseServer, getSID, listen streams sent as chunked parts, refreshCreds. Time is a test clock: the
// refresh timer of a listen cycle waits until the test lets it fire (or the cycle ends), every other
// wait passes at once and is recorded.
#include "youtube_signaler/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/service_urls.h"
#include "shell/dispatcher.h"
#include "support/command_harness.h"
#include "support/polling.h"
#include "support/stub_server.h"
#include "support/test_tls.h"
#include "youtube_signaler/commands.h"
#include "youtube_signaler/registry.h"

namespace qv::youtube_signaler {
namespace {

using namespace std::chrono_literals;
using testing::RecordedRequest;
using testing::StubBodyPart;
using testing::StubResponse;

// TestClock knows the refresh timer by this duration alone, so it must equal the wait the session
// asks for; any other value would pass at once like an ordinary pause.
constexpr auto kTimer = 240s;
constexpr const char* kVideo = "abcdefghijk";

// Shared between the test's thread and the one running the session, hence the lock around all
// state. Ordinary waits move the time forward without blocking, so back-off can be read from
// waits() in no real time.
class TestClock final : public runtime::TaskClock {
  public:
    TimePoint now() override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    bool sleep_for(std::stop_token stop, std::chrono::milliseconds duration) override {
        std::unique_lock lock(m_mutex);
        if (duration != kTimer) {
            m_waits.push_back(duration);
            m_now += duration;
            return true;
        }
        // Counted before blocking, so that wait_for_timers can tell that the session has reached
        // its timer.
        ++m_timers;
        m_changed.notify_all();
        // The wait returns the value of its condition, so a fire stored earlier counts even if the
        // stop came first. False means the cycle was stopped with no fire left to use.
        if (!m_changed.wait(lock, stop, [&] { return m_fires > 0; })) return false;
        --m_fires;
        // The clock moves on by the full 240 s, which is what makes a session count as long.
        m_now += duration;
        return true;
    }
    // Fires are counted, not just signalled, so one given before the timer is armed is kept for
    // it.
    void fire(int count = 1) {
        std::lock_guard lock(m_mutex);
        m_fires += count;
        m_changed.notify_all();
    }
    // Waits until the refresh timer has been armed `count` times in all.
    bool wait_for_timers(int count) {
        std::unique_lock lock(m_mutex);
        // The limit is real time: a session that never arms its timer makes the test fail instead
        // of hang.
        return m_changed.wait_for(lock, 60s, [&] { return m_timers >= count; });
    }
    std::vector<std::chrono::milliseconds> waits() {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

  private:
    std::mutex m_mutex;
    // The plain std::condition_variable has no wait that takes a stop token, so the _any variant
    // is needed.
    std::condition_variable_any m_changed;
    TimePoint m_now{};
    // Holds the ordinary waits in order; the 240 s refresh timer is left out.
    std::vector<std::chrono::milliseconds> m_waits;
    int m_fires = 0;
    int m_timers = 0;
};

// Pushes may arrive on the session's thread while the test polls count(), so both take the lock.
class CountingSink final : public SignalerSink {
  public:
    void push(const std::string& video_id) override {
        std::lock_guard lock(mutex);
        pushes.push_back(video_id);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return pushes.size();
    }
    std::mutex mutex;
    std::vector<std::string> pushes;
};

// The length counts characters, not bytes: [[6,["ação"]]] is announced as 14 although it takes 16
// bytes.
std::string frame(const std::string& message) {
    std::size_t characters = 0;
    for (unsigned char c : message) characters += (c & 0xC0) != 0x80;
    return std::to_string(characters) + "\n" + message;
}

// The body comes from the parts, sent one after another, each with an optional delay. A long delay
// on the last part keeps the long-poll open.
StubResponse stream(std::vector<StubBodyPart> parts) {
    StubResponse response = StubResponse::text(200, "", "application/json+protobuf");
    response.parts = std::move(parts);
    response.chunked = true;
    return response;
}

class SignalerSessionTest : public ::testing::Test {
  protected:
    // Sets up a handshake that succeeds, so a test has to add just the listen stream. The ids
    // contain a slash and a space (GSID/1, SID 1) to show up missing escapes. The "youtube-web"
    // address comes back in the origin and referer headers.
    SignalerSessionTest() : service(ca.server_identity()) {
        apply_service_url_overrides(dump_compact(Json{{"youtube-signaler", service.base_url()},
                                                      {"youtube-web", "https://127.0.0.1:9"}})
                                        .c_str());
        service.on("POST", "/punctual/v1/chooseServer", StubResponse::json(200, R"(["GSID/1",null,null])"));
        service.on(
            "POST", "/punctual/multi-watch/channel",
            StubResponse::text(200, "51\n[[0,[\"c\",\"SID 1\",\"\",8,14]]]\n", "application/json+protobuf"));
        service.on("POST", "/punctual/v1/refreshCreds", StubResponse::json(200, "[]"));
    }

    // The task refers to the fixture's own flag, stop source, sink and clock, so a test steers a
    // running session by changing those members.
    SignalerTask task() {
        return {.video_id = kVideo,
                .is_current = [this] { return current.load(); },
                .stop = stop.get_token(),
                .sink = sink,
                .clock = clock};
    }

    // Returns copies in order of arrival. The path is compared without the query, since getSID and
    // listen share one path and differ by method.
    std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) {
        std::vector<RecordedRequest> found;
        for (auto& request : service.requests())
            if (request.method == method && request.path == path) found.push_back(request);
        return found;
    }

    // Declared before the server, which is built from its identity; members are initialised in
    // this order.
    testing::TrustedTestCa ca;
    testing::StubServer service;
    TestClock clock;
    CountingSink sink;
    // Atomic because stub handlers and the test's thread clear it while a session is reading it.
    std::atomic<bool> current{true};
    std::stop_source stop;
};

TEST_F(SignalerSessionTest, ASessionSubscribesAndPushesForEveryChatFrame) {
    const std::string chat = R"([[5,[{"n":"chat~abcdefghijk"}]]])";
    const std::string two = frame(chat) + frame(R"([[6,["ação"]]])");
    // The chunk borders are placed badly on purpose: the first cuts a frame after 7 bytes, and the
    // last splits the length 18 into "1" and "8". Four messages must still come out.
    service.on("GET", "/punctual/multi-watch/channel",
               stream({{two.substr(0, 7)},
                       {two.substr(7), 5ms},
                       {frame(R"([[7,["a"]]])") + "1"},
                       {"8\n[[8,[\"abcdefgh\"]]]"}}));
    ASSERT_TRUE(run_signaler_session(task()));
    // The same stream answers all five listens, and each brings its four messages again.
    EXPECT_EQ(sink.count(), 5u * 4u);

    const auto choose = requests("POST", "/punctual/v1/chooseServer").at(0);
    EXPECT_EQ(
        choose.body,
        R"([[null,null,null,[9,5],null,[["youtube_live_chat_web"],[1],[[["chat~abcdefghijk"]]]]],null,null,0])");
    EXPECT_EQ(choose.header("Content-Type"), "application/json+protobuf");
    EXPECT_EQ(choose.header("origin"), "https://127.0.0.1:9");
    EXPECT_EQ(choose.header("referer"), "https://127.0.0.1:9/");
    EXPECT_TRUE(choose.query.starts_with("key=AIza")) << choose.query;

    const auto sid = requests("POST", "/punctual/multi-watch/channel").at(0);
    // The same subscription as in chooseServer, but form-encoded, with ~ as %7E, and with 1
    // instead of 0 as the last flag.
    EXPECT_EQ(
        sid.body,
        "count=1&ofs=0&req0___data__=%5B%5B%5B%221%22%2C%5Bnull%2Cnull%2Cnull%2C%5B9%2C5%5D%2Cnull%2C%5B%5B%"
        "22youtube_live_chat_web%22%5D%2C%5B1%5D%2C%5B%5B%5B%22chat%7Eabcdefghijk%22%5D%5D%5D%5D%2Cnull%"
        "2Cnull%"
        "2C1%5D%2Cnull%2C3%5D%5D%5D");
    EXPECT_EQ(sid.header("x-webchannel-content-type"), "application/json+protobuf");
    EXPECT_TRUE(sid.query.starts_with("VER=8&gsessionid=GSID%2F1&key=AIza")) << sid.query;
    // Just the name zx is checked, not its value.
    EXPECT_NE(sid.query.find("&CVER=22&zx="), std::string::npos);

    const auto listens = requests("GET", "/punctual/multi-watch/channel");
    ASSERT_EQ(listens.size(), 5u);
    EXPECT_TRUE(
        listens[0].query.starts_with("VER=8&gsessionid=GSID%2F1&SID=SID%201&RID=rpc&TYPE=xmlhttp&AID=0&zx="))
        << listens[0].query;
    // The second listen resumes from the last array id of the first, 8, which came from the frame
    // with the split length.
    EXPECT_NE(listens[1].query.find("&AID=8&"), std::string::npos) << listens[1].query;
    EXPECT_EQ(listens[0].header("accept"), "text/event-stream");
    EXPECT_EQ(listens[0].header("accept-language"), "en-US,en;q=0.9");
    // No token frame was sent, so there was nothing to refresh with.
    EXPECT_TRUE(requests("POST", "/punctual/v1/refreshCreds").empty());
}

TEST_F(SignalerSessionTest, ATokenFrameMakesTheRefreshGoOutWhenTheTimerFires) {
    // The third part is held back for 60 s, which keeps the long-poll open while the timer is
    // tried.
    service.on("GET", "/punctual/multi-watch/channel",
               stream({{frame(R"([[1,[[null,null,["TOKEN-1"]]]]])")},
                       {frame(R"([[2,["chat"]]])"), 5ms},
                       {frame(R"([[3,["late"]]])"), 60s}}));
    // The session blocks until it ends, so it gets its own thread and the test drives it from
    // outside.
    std::thread runner([&] { EXPECT_TRUE(run_signaler_session(task())); });
    // The chat message comes after the token in the stream, so one push means the token has been
    // read. It also shows that the token itself is no push.
    ASSERT_TRUE(testing::wait_until([&] { return sink.count() == 1; }));
    ASSERT_TRUE(clock.wait_for_timers(1));
    EXPECT_TRUE(requests("POST", "/punctual/v1/refreshCreds").empty());
    clock.fire();
    ASSERT_TRUE(clock.wait_for_timers(2));  // armed again: the refresh went out meanwhile
    const auto refresh = requests("POST", "/punctual/v1/refreshCreds");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].body, R"(["TOKEN-1"])");
    EXPECT_TRUE(refresh[0].query.starts_with("key=AIza")) << refresh[0].query;
    EXPECT_TRUE(refresh[0].query.ends_with("&gsessionid=GSID%2F1")) << refresh[0].query;
    EXPECT_EQ(refresh[0].header("accept"), "*/*");
    // A stop ends the open long-poll at once.
    current = false;
    // The flag is cleared before the stop, so when the open request breaks off the session already
    // sees that it is no longer current. Ending this way counts as success.
    stop.request_stop();
    runner.join();
    EXPECT_EQ(sink.count(), 1u);
}

TEST_F(SignalerSessionTest, WithoutATokenTheTimerCallsNothing) {
    // The empty part adds no message; its delay just holds the stream open.
    service.on("GET", "/punctual/multi-watch/channel", stream({{frame(R"([[2,["chat"]]])")}, {"", 60s}}));
    std::thread runner([&] { EXPECT_TRUE(run_signaler_session(task())); });
    ASSERT_TRUE(clock.wait_for_timers(1));
    clock.fire();
    // The timer is armed again although no request went out, so a missing token does not end the
    // refresh cycle.
    ASSERT_TRUE(clock.wait_for_timers(2));
    EXPECT_TRUE(requests("POST", "/punctual/v1/refreshCreds").empty());
    current = false;
    stop.request_stop();
    runner.join();
}

TEST_F(SignalerSessionTest, StepErrors) {
    // The steps are tested in the order a session takes them. An error must name its own step, and
    // 429 or 403 adds the BLOCKED prefix that the retry loop treats differently from a 500.
    const std::pair<StubResponse, std::string> choose[] = {
        {StubResponse::json(429, "{}"), "BLOCKED: sinalizador, chooseServer HTTP 429"},
        {StubResponse::json(500, "{}"), "chooseServer HTTP 500"},
        {StubResponse::json(200, "{}"), "chooseServer sem gsessionid"},
    };
    for (const auto& [response, text] : choose) {
        service.on("POST", "/punctual/v1/chooseServer", response);
        auto outcome = run_signaler_session(task());
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().text, text);
    }
    // The step before has to work again, or the session would stop there and never reach getSID.
    service.on("POST", "/punctual/v1/chooseServer", StubResponse::json(200, R"(["G"])"));
    const std::pair<StubResponse, std::string> sid[] = {
        {StubResponse::text(403, ""), "BLOCKED: sinalizador, getSID HTTP 403"},
        {StubResponse::text(200, "only one line"), "getSID com resposta curta"},
        {StubResponse::text(200, "5\n[[0,[\"c\"]]]\n"), "getSID sem SID"},
    };
    for (const auto& [response, text] : sid) {
        service.on("POST", "/punctual/multi-watch/channel", response);
        auto outcome = run_signaler_session(task());
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().text, text);
    }
    // The announced 9 is not the message's real length of 15, and the handshake still passes:
    // getSID goes by the second line, not by the number.
    service.on("POST", "/punctual/multi-watch/channel", StubResponse::text(200, "9\n[[0,[\"c\",\"S\"]]]\n"));
    // An oversized frame ends the session with the parser's own text, so errors found inside the
    // stream come out the same way as HTTP ones.
    const std::pair<StubResponse, std::string> listen[] = {
        {StubResponse::text(429, ""), "BLOCKED: sinalizador, listen HTTP 429"},
        {StubResponse::text(502, ""), "listen HTTP 502"},
        {stream({{"1000000000000\n[[1,"}}), "listen: mensagem grande demais"},
    };
    for (const auto& [response, text] : listen) {
        service.on("GET", "/punctual/multi-watch/channel", response);
        auto outcome = run_signaler_session(task());
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().text, text);
    }
}

TEST_F(SignalerSessionTest, FailuresBackOffAndARefusalWaitsFiveMinutes) {
    std::atomic<int> calls{0};
    // Call 8 is refused and call 10 ends the run by clearing the flag while it is being answered,
    // so no wait follows it.
    service.on("POST", "/punctual/v1/chooseServer", [&](const RecordedRequest&) {
        const int n = ++calls;
        if (n == 8) return StubResponse::json(429, "{}");
        if (n >= 10) current = false;
        return StubResponse::json(500, "{}");
    });
    run_youtube_signaler(task());
    // Seven failures double the wait from 1 s up to a ceiling of 30 s (32 s would be next). The
    // refusal at call 8 waits 300 s and resets the count, so the failure at call 9 starts again at
    // 1 s.
    const std::vector<std::chrono::milliseconds> expected = {1s, 2s, 4s, 8s, 16s, 30s, 30s, 300s, 1s};
    EXPECT_EQ(clock.waits(), expected);
    EXPECT_EQ(calls.load(), 10);
}

TEST_F(SignalerSessionTest, AShortCleanSessionWaitsTwoSecondsALongOneReconnectsAtOnce) {
    std::atomic<int> sessions{0};
    // The third handshake clears the flag, which ends the loop after two full sessions.
    service.on("POST", "/punctual/v1/chooseServer", [&](const RecordedRequest&) {
        if (++sessions == 3) current = false;
        return StubResponse::json(200, R"(["G"])");
    });
    service.on("GET", "/punctual/multi-watch/channel", stream({{frame(R"([[2,["chat"]]])")}}));
    clock.fire();  // the first session's first cycle lasts one refresh period
    run_youtube_signaler(task());
    EXPECT_EQ(sessions.load(), 3);
    // The first session has 240 s on the clock and reconnects without a wait. The second has no
    // fire left, ends quickly and causes the single 2 s pause.
    const std::vector<std::chrono::milliseconds> expected = {2s};
    EXPECT_EQ(clock.waits(), expected);
}

TEST(SignalerCommands, StartSupersedesAndStopForgets) {
    // Tasks are stored instead of run, so the test decides when each body executes and can do so
    // after it has been replaced or stopped.
    std::vector<std::function<void()>> launched;
    CountingSink sink;
    TestClock clock;
    testing::CommandHarness harness(youtube_signaler_commands(
        {.launch = [&](std::function<void()> body) { launched.push_back(std::move(body)); },
         .sink = &sink,
         .clock = &clock}));
    auto first = harness.call("yt_signaler_start", {{"videoId", "zyxwvutsrqp"}});
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(*first, nullptr);
    ASSERT_TRUE(harness.call("yt_signaler_start", {{"videoId", "zyxwvutsrqp"}}));
    // A second start for the same video raises the generation to 2, and the first task, still
    // holding 1, is no longer current.
    EXPECT_EQ(signaler_registry().generation("zyxwvutsrqp"), 2u);
    ASSERT_EQ(launched.size(), 2u);
    launched[0]();  // superseded: ends at its first check, without a request

    // A blank id has its own text. The others are refused before anything is launched, so quotes
    // and brackets never reach a request body.
    const std::pair<const char*, const char*> refused[] = {
        {"   ", "videoId vazio"},
        {"abc\",\"x\"]]", "videoId inválido"},
        {"abcdefghij", "videoId inválido"},
    };
    for (const auto& [id, text] : refused) {
        auto answer = harness.call("yt_signaler_start", {{"videoId", id}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().text, text);
    }
    EXPECT_EQ(launched.size(), 2u);

    // Stopping a video that was never started succeeds, so callers need not know whether a task is
    // running.
    auto stopped = harness.call("yt_signaler_stop", {{"videoId", "unknown-id1"}});
    ASSERT_TRUE(stopped);
    EXPECT_EQ(*stopped, nullptr);
    ASSERT_TRUE(harness.call("yt_signaler_stop", {{"videoId", "zyxwvutsrqp"}}));
    // Zero means the registry holds no entry, so the task of generation 2 finds no match and ends
    // at once.
    EXPECT_EQ(signaler_registry().generation("zyxwvutsrqp"), 0u);
    launched[1]();  // stopped: ends at once
    EXPECT_EQ(sink.count(), 0u);
}

TEST_F(SignalerSessionTest, StoppingEndsARunningTaskAtOnceAndPushesReachTheEvent) {
    service.on("GET", "/punctual/multi-watch/channel", stream({{frame(R"([[2,["chat"]]])")}, {"", 60s}}));
    std::vector<std::thread> tasks;
    // No sink is given this time, so pushes take the default way out, as events of the shell.
    testing::CommandHarness harness(youtube_signaler_commands(
        {.launch = [&](std::function<void()> body) { tasks.emplace_back(std::move(body)); },
         .clock = &clock}));
    ASSERT_TRUE(harness.call("yt_signaler_start", {{"videoId", kVideo}}));
    std::vector<std::pair<std::string, Json>> seen;
    // Events are gathered over several polls, because the push comes from the task's thread at a
    // moment the test cannot know.
    ASSERT_TRUE(testing::wait_until([&] {
        for (auto& event : harness.take_events()) seen.push_back(std::move(event));
        return !seen.empty();
    }));
    EXPECT_EQ(seen.at(0).first, kSignalerPushEvent);
    EXPECT_EQ(seen.at(0).second, Json(kVideo));
    // An armed timer shows that a listen cycle is under way, so the stop meets an open request.
    ASSERT_TRUE(clock.wait_for_timers(1));
    ASSERT_TRUE(harness.call("yt_signaler_stop", {{"videoId", kVideo}}));
    // The stream would stay open for 60 s, so the join returns early only because the stop breaks
    // it off. The single GET below shows that no new listen followed.
    for (auto& t : tasks) t.join();
    EXPECT_EQ(requests("GET", "/punctual/multi-watch/channel").size(), 1u);
}

}  // namespace
}  // namespace qv::youtube_signaler
