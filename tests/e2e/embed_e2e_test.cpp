// The YouTube wrapper of the local embed server, framed by the real app's page.
#include <gtest/gtest.h>

#include "e2e/app_fixture.h"
#include "support/stub_server.h"

namespace qv::e2e {
namespace {

// A stand-in IFrame API: its player is ready at once, reports a clock that only seeks move, and
// records every call.
constexpr const char* kStubIframeApi = R"(
window.YT = { Player: function (element, options) {
  var player = this, time = 3;
  window.__calls = [];
  player.getCurrentTime = function () { return time; };
  player.getDuration = function () { return 120; };
  player.seekTo = function (value, ahead) { window.__calls.push(["seek", value, ahead]); time = value; };
  player.playVideo = function () { window.__calls.push(["play"]); };
  player.pauseVideo = function () { window.__calls.push(["pause"]); };
  window.__options = options;
  setTimeout(function () { options.events.onReady({ target: player }); }, 0);
} };
window.onYouTubeIframeAPIReady();
)";

// Loads the wrapper page into two frames. The listener is added before either frame exists, so the
// wrapper's first message cannot be missed, and it keeps event.origin beside the data for the
// origin check. The "wrapper" frame is appended first, which is what lets the sibling reach it
// later as window.parent.frames[0]. The sibling has no video id: it only has to run script from
// the server's origin. The script's result is the port, through the promise.
constexpr const char* kFrameWrapper = R"(
window.__wrapper = [];
window.addEventListener("message", function (event) {
  if (event.data && event.data.source === "quorvanto-yt") window.__wrapper.push({ origin: event.origin, data: event.data });
});
return window.core.invoke("get_embed_server_port").then(function (port) {
  for (const [id, query] of [["wrapper", "?v=dQw4w9WgXcQ"], ["sibling", ""]]) {
    const frame = document.createElement("iframe");
    frame.id = id;
    frame.src = "http://127.0.0.1:" + port + "/youtube-wrapper" + query;
    document.body.appendChild(frame);
  }
  return port;
});
)";

// Builds a wait condition on the newest tick only, compared strictly as a number. The stub's clock
// moves on seeks alone, so the newest tick tells which seek was obeyed last: 3 before any seek, 42
// after a seek to 42.
std::string last_tick_time_is(int seconds) {
    return "const ticks = window.__wrapper.filter(m => m.data.type === 'tick');"
           "return ticks.length > 0 && ticks[ticks.length - 1].data.time === " +
           std::to_string(seconds) + ";";
}

TEST_F(AppTest, TheYouTubeWrapperTalksOnlyWithTheAppPage) {
    qv::testing::StubServer youtube;
    qv::testing::StubResponse api = qv::testing::StubResponse::text(200, kStubIframeApi, "text/javascript");
    youtube.on("GET", "/iframe_api", api);
    // Pointing "youtube-web" at the stub makes the wrapper load kStubIframeApi from /iframe_api.
    start({{"QV_SERVICE_URLS", R"({"account":"http://127.0.0.1:9","zernio":"http://127.0.0.1:9",)"
                               R"("youtube-web":")" +
                                   youtube.base_url() + R"("})"}});

    const Json port = session->execute(kFrameWrapper).value;
    ASSERT_TRUE(port.is_number()) << port.dump();
    ASSERT_TRUE(session->wait_until("return window.__wrapper.some(m => m.data.type === 'ready')", 15000));
    // 3 is the time the stub player starts with, so this passes only when ticks carry the player's
    // own clock.
    ASSERT_TRUE(session->wait_until(last_tick_time_is(3), 5000));
    const Json first = session->execute("return window.__wrapper[0]").value;
    EXPECT_EQ(first["origin"], "http://127.0.0.1:" + std::to_string(port.get<int>()));
    EXPECT_EQ(
        session->execute("return window.__wrapper.find(m => m.data.type === 'tick').data.duration").value,
        120);

    // The parent's seek is obeyed; a seek whose value is a text is not.
    session->execute(
        "const w = document.getElementById('wrapper').contentWindow;"
        "w.postMessage({source: 'quorvanto', type: 'seek', value: '50'}, '*');"
        "w.postMessage({source: 'quorvanto', type: 'seek', value: 42}, '*');");
    // The text '50' is posted before the number 42, so by the time a tick says 42 the text has
    // already been delivered. Whether it was obeyed shows in the call list checked at the end.
    EXPECT_TRUE(session->wait_until(last_tick_time_is(42), 5000));

    // A sibling frame of another origin (the server's own) is not the parent: ignored.
    const Json sibling =
        session->request("POST", "/element", Json{{"using", "css selector"}, {"value", "#sibling"}}).value;
    // Scripts now run inside the sibling, so the message it posts has the sibling, not the app
    // page, as its source.
    ASSERT_EQ(session->request("POST", "/frame", Json{{"id", sibling}}).status, 200);
    session->execute(
        "window.parent.frames[0].postMessage({source: 'quorvanto', type: 'seek', value: 7}, '*');");
    // Elements are looked up in the current frame, so the session has to return to the page before
    // it can find #wrapper.
    session->request("POST", "/frame/parent", Json::object());
    const Json wrapper =
        session->request("POST", "/element", Json{{"using", "css selector"}, {"value", "#wrapper"}}).value;
    ASSERT_EQ(session->request("POST", "/frame", Json{{"id", wrapper}}).status, 200);
    EXPECT_TRUE(session->wait_until("return window.__calls.length >= 1", 2000));
    // An ignored message leaves nothing to wait for. The pause gives a wrongly obeyed seek to 7
    // time to show up in the calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Read inside the wrapper frame, where the stub keeps its globals. One entry exactly: neither
    // the text 50 nor the sibling's 7 became a seek, and nothing was played or paused.
    EXPECT_EQ(session->execute("return window.__calls").value, Json::parse(R"([["seek", 42, true]])"));
    EXPECT_EQ(session->execute("return window.__options.host").value, youtube.base_url());
    EXPECT_EQ(
        session
            ->execute(
                "const v = window.__options.playerVars; return [v.rel, v.modestbranding, v.playsinline]")
            .value,
        Json::parse("[0, 1, 1]"));
}

}  // namespace
}  // namespace qv::e2e
