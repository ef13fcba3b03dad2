// The chat store and past-broadcast chat as the interface reaches them in the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/app_fixture.h"
#include "e2e/webdriver.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"

namespace qv::e2e {
namespace {

// Seeds a finished recording and a stub Kick server, starts the program, then makes every request
// through window.core.invoke in the page. The order matters: the two later reads see only what the
// append call wrote.
TEST_F(AppTest, ChatIsAppendedBesideARecordingAndPastBroadcastPagesComeThroughTheCore) {
    qv::testing::write_test_file(
        data_root() / "content/library.json",
        R"([{"id":"rec-1","title":"Live","fileName":"Live/live/playlist.m3u8","type":"recording",)"
        R"("status":"complete","date":"2026-01-02T03:04:05+00:00"}])");
    // A finished item whose media is gone would be dropped at start.
    qv::testing::write_test_file(data_root() / "content/Live/live/playlist.m3u8", "#EXTM3U\n");
    // Created before start() because its base_url goes into the program's environment.
    qv::testing::StubServer kick;
    // Registered in lower case while the page later asks for 'ABC-1', so the reply depends on the
    // id being lower-cased on the way.
    kick.on("GET", "/api/v1/video/abc-1", qv::testing::StubResponse::json(200, R"({"id":1})"));
    start({{"QV_SERVICE_URLS", R"({"kick-api":")" + kick.base_url() + R"("})"}});

    EXPECT_EQ(
        session
            ->execute("return window.core.invoke('append_chat_records', {recordingId: 'rec-1', records: "
                      "[{t: 5, kind: 'msg'}, {t: 12.5, kind: 'msg'}, {t: 30, kind: 'event'}]})")
            .value,
        nullptr);
    // The chat goes one level above the playlist: Live/live/playlist.m3u8 gives Live/chat.jsonl.
    ASSERT_TRUE(fs::exists(data_root() / "content/Live/chat.jsonl"));
    // One object per line with its keys sorted: the page sent t before kind, the file holds kind
    // first.
    EXPECT_EQ(qv::testing::read_test_file(data_root() / "content/Live/chat.jsonl"),
              "{\"kind\":\"msg\",\"t\":5}\n{\"kind\":\"msg\",\"t\":12.5}\n{\"kind\":\"event\",\"t\":30}\n");
    // Of t = 5, 12.5 and 30, only 12.5 lies within 10 to 20.
    EXPECT_EQ(
        session
            ->execute("return window.core.invoke('read_chat_window', {recordingId: 'rec-1', from: 10, to: "
                      "20}).then(r => JSON.stringify(r))")
            .value,
        R"([{"kind":"msg","t":12.5}])");
    EXPECT_EQ(
        session
            ->execute("return window.core.invoke('read_chat_records', {recordingId: 'rec-1'}).then(r => "
                      "r.length)")
            .value,
        3);
    // The reply's body arrives as text, not as a parsed object.
    EXPECT_EQ(
        session->execute("return window.core.invoke('fetch_kick_vod_meta', {videoUuid: 'ABC-1'})").value,
        R"({"id":1})");
    // The catch turns the rejection into a plain string, so the script still returns a value to
    // compare.
    EXPECT_EQ(session
                  ->execute("return window.core.invoke('fetch_twitch_vod_meta', {videoId: 'v1'}).catch(e => "
                            "'rejected: ' + e)")
                  .value,
              "rejected: ID de VOD inválido");
}

}  // namespace
}  // namespace qv::e2e
