// The chat pulse as the interface reaches it in the real program: captured chat is folded by the
// chat-pulse task, announced, and served by get_chat_pulse.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/app_fixture.h"
#include "e2e/webdriver.h"
#include "support/temp_dir.h"

namespace qv::e2e {
namespace {

TEST_F(AppTest, CapturedChatIsFoldedIntoThePulseAndAnnounced) {
    qv::testing::write_test_file(
        data_root() / "content/library.json",
        R"([{"id":"rec-1","title":"Live","fileName":"Live/live/playlist.m3u8","type":"recording",)"
        R"("status":"complete","date":"2026-01-02T03:04:05+00:00"}])");
    qv::testing::write_test_file(data_root() / "content/Live/live/playlist.m3u8", "#EXTM3U\n");
    start();

    const Json seen =
        session
            ->execute(
                "return new Promise(resolve => { const stop = window.core.listen('chat-pulse://ready', id => "
                "{"
                "  stop(); resolve(id); });"
                "  window.core.invoke('append_chat_records', {recordingId: 'rec-1', records: [{t: 2.5, kind: "
                "'msg'}, {t: 3, kind: 'event', type: 'raid', raiderCount: 7}]}); })")
            .value;
    EXPECT_EQ(seen, "rec-1");
    const Json pulse =
        session->execute("return window.core.invoke('get_chat_pulse', {itemId: 'rec-1'})").value;
    EXPECT_EQ(pulse["messages"], Json::parse("[0,0,1]"));
    ASSERT_EQ(pulse["events"].size(), 1u);  // the page holds objects, not their key order
    EXPECT_EQ(pulse["events"][0]["kind"], "raid");
    EXPECT_EQ(pulse["events"][0]["size"], 7);
    EXPECT_EQ(pulse["events"][0]["t"], 3);
    EXPECT_EQ(pulse["records"], 2);
    EXPECT_EQ(pulse["consumed"], fs::file_size(data_root() / "content/Live/chat.jsonl"));
    EXPECT_EQ(session->execute("return window.core.invoke('get_chat_pulse', {itemId: 'nobody'})").value,
              nullptr);
    EXPECT_TRUE(fs::exists(data_root() / "content/Live/chat-pulse.json"));
}

}  // namespace
}  // namespace qv::e2e
