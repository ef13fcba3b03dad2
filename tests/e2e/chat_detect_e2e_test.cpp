// Detected chat moments as the interface reaches them in the real program: a first listing queues the
// item, the chat-pulse task folds its chat and detects, both events reach the page, and the next
// listing holds the moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/app_fixture.h"
#include "e2e/webdriver.h"
#include "support/chat_fixture.h"
#include "support/temp_dir.h"

namespace qv::e2e {
namespace {

TEST_F(AppTest, ListingMomentsQueuesTheItemAndTheNextListingHoldsTheMoment) {
    // A downloaded video with chat: the home page's badges ask only about recordings.
    qv::testing::write_test_file(
        data_root() / "content/library.json",
        R"([{"id":"vod-1","title":"Vod","fileName":"Vod/Vod.mp4","type":"download","status":"complete",)"
        R"("date":"2026-01-02T03:04:05+00:00","chatChannels":["canal"]}])");
    qv::testing::write_test_file(data_root() / "content/Vod/Vod.mp4", "video");
    qv::testing::write_test_file(data_root() / "content/Vod/chat.jsonl",
                                 qv::testing::chat_lines(qv::testing::generated_chat()));
    start();

    const Json seen =
        session
            ->execute(
                "return new Promise(resolve => { const got = {}; const stops = [];"
                "  const done = () => { if (got.first && got.ready && got.changed) {"
                "    stops.forEach(stop => stop()); resolve(got); } };"
                "  stops.push(window.core.listen('chat-pulse://ready', id => { got.ready = id; done(); }));"
                "  stops.push(window.core.listen('chat-moments://changed', id => { got.changed = id; done(); "
                "}));"
                "  window.core.invoke('list_detected_moments', {itemId: 'vod-1'})"
                "    .then(first => { got.first = first; done(); }); })")
            .value;
    EXPECT_EQ(seen["first"], Json::array());
    EXPECT_EQ(seen["ready"], "vod-1");
    EXPECT_EQ(seen["changed"], "vod-1");

    const Json listed =
        session->execute("return window.core.invoke('list_detected_moments', {itemId: 'vod-1'})").value;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["t"], 600);
    EXPECT_EQ(listed[0]["value"], 350);
    EXPECT_EQ(listed[0]["peakAt"], 612);
    EXPECT_EQ(listed[0]["seen"], false);
    EXPECT_TRUE(fs::exists(data_root() / "content/Vod/chat-moments.json"));
}

}  // namespace
}  // namespace qv::e2e
