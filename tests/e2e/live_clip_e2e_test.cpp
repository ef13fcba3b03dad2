// The live-clip panel in the real program: a clip cut from a running loopback recording becomes a
// complete library item, its pop-out opens once however often it is asked for, and a finished
// recording whose chat has a burst shows the moment the core detects in the panel's highlights.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "e2e/app_fixture.h"
#include "recording/live_source.h"
#include "support/chat_fixture.h"
#include "support/media_clips.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace qv::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHomeShown = "return !!document.querySelector('.app-frame.home')";
constexpr const char* kDialog = "[data-testid=live-clip-dialog]";

class LiveClipAppTest : public RecordingHomeTest {
  protected:
    // Starts a recording of `url` from the page and waits until it has recorded `seconds`.
    std::string record(const std::string& url, double seconds) {
        session->execute(
            "window.__elapsed = {}; window.core.listen('library://recording-progress', "
            "(p) => { window.__elapsed[p.id] = p.elapsedSeconds; }); return true");
        auto answer = session->execute(
            "return window.core.invoke('start_recording', {url: arguments[0], title: 'Ao vivo'})",
            Json::array({url}));
        if (!answer.value.is_string()) {
            ADD_FAILURE() << answer.value.dump();
            return "";
        }
        const std::string id = answer.value;
        EXPECT_TRUE(session->wait_until(
            "return (window.__elapsed['" + id + "'] ?? 0) >= " + std::to_string(static_cast<int>(seconds)),
            60000))
            << "the recording never reached " << seconds << " s";
        return id;
    }

    // Opens the live-clip dialog from the item's card ("Recortar").
    void open_dialog(const std::string& id) {
        ASSERT_TRUE(session->wait_until(
            click_until_shown("[data-card-id=\"" + id + "\"] [data-action=clip]", kDialog), 60000))
            << "the card never offered \"Recortar\"";
    }

    std::string text_of(const std::string& selector) {
        const Json text =
            session->execute("return document.querySelector('" + selector + "')?.textContent ?? null").value;
        return text.is_string() ? text.get<std::string>() : "";
    }

    qv::testing::TempDir stream_folder;
};

TEST_F(LiveClipAppTest, AClipCutFromALiveRecordingAppearsAndCompletes) {
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(live.wait_for_segments(1));
    start();
    ASSERT_TRUE(session->wait_until(kHomeShown, 20000));
    const std::string id = record(live.url(), 4);
    ASSERT_FALSE(id.empty());
    open_dialog(id);

    // The one clip follows the live edge: its end is the recording's elapsed time.
    ASSERT_TRUE(session->wait_until("const times = [...document.querySelectorAll('" + std::string(kDialog) +
                                        " .clip-row-selected .clip-row-times input')].map(i => i.value);"
                                        "return times.length === 2 && times[1] !== '' && times[1] !== "
                                        "'00:00:00' && times[0] !== times[1];",
                                    20000));
    EXPECT_EQ(text_of(std::string(kDialog) + " .modal-title"), "Extrair clipe da gravação — Ao vivo");
    screenshot("live-clip-live-dialog");

    ASSERT_TRUE(click_when_ready("[data-testid=live-clip-extract]"));
    ASSERT_TRUE(session->wait_until("return !document.querySelector('" + std::string(kDialog) + "')", 20000))
        << "the dialog stayed open after extracting";
    std::string clip_id;
    ASSERT_TRUE(qv::testing::wait_until(
        [&] {
            const Json items = library_json();
            if (!items.is_array()) return false;
            for (const auto& item : items)
                if (item.value("id", "") != id && item.value("status", "") == "complete") {
                    clip_id = item.value("id", "");
                    return true;
                }
            return false;
        },
        90s))
        << library_json().dump();
    ASSERT_TRUE(
        session->wait_until("return !!document.querySelector('[data-card-id=\"" + clip_id + "\"]')", 20000))
        << "the new clip never reached the grid";
    screenshot("live-clip-extracted");
    session->execute("return window.core.invoke('stop_recording', {id: arguments[0]})", Json::array({id}));
}

TEST_F(LiveClipAppTest, ThePopOutOpenedTwiceGivesOneWindow) {
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(live.wait_for_segments(1));
    start();
    ASSERT_TRUE(session->wait_until(kHomeShown, 20000));
    const std::string id = record(live.url(), 2);
    ASSERT_FALSE(id.empty());
    const std::string popout_button = "[...document.querySelectorAll('" + std::string(kDialog) +
                                      " button')].find(b => b.textContent.includes('Janela própria'))";
    const std::string labels =
        "return window.core.shell('webview|labels').then(l => l.filter(x => "
        "x.startsWith('live-clip-popout-')))";
    for (int round = 0; round < 2; ++round) {
        open_dialog(id);
        // A click a loaded machine drops (the panel still mounting) is repeated each second until the
        // dialog hands over to its pop-out.
        session->execute("window.__popOutClickedAt = 0; return true;");
        ASSERT_TRUE(session->wait_until(
            "if (!document.querySelector('" + std::string(kDialog) +
                "')) return true; const now = Date.now();"
                "if (now - window.__popOutClickedAt > 1000) { window.__popOutClickedAt = now; (" +
                popout_button + ")?.click(); } return false;",
            30000))
            << "the dialog stayed open after opening its pop-out (round " << round + 1 << ")";
        const Json open = session->execute(labels).value;
        ASSERT_TRUE(open.is_array()) << open.dump();
        EXPECT_EQ(open.size(), 1u) << open.dump();
    }
    session->execute("return window.core.invoke('stop_recording', {id: arguments[0]})", Json::array({id}));
}

TEST_F(LiveClipAppTest, AFinishedRecordingWithAChatBurstShowsTheDetectedMoment) {
    // A finished recording kept as its playlist, with 20 minutes of chat holding a burst at 10:00.
    store_finished_recording(
        R"("durationSeconds":1200,"sourceUrl":"https://www.twitch.tv/canal","chatChannels":["twitch:canal"])");
    qv::testing::write_test_file(data_root() / "content" / "Final" / "chat.jsonl",
                                 qv::testing::chat_lines(qv::testing::generated_chat()));
    start();
    ASSERT_TRUE(session->wait_until(kHomeShown, 20000));
    open_dialog("vod-1");

    // Detection is on for the channel: the highlights open, and the moment arrives once the core folded
    // the chat and detected it.
    const std::string highlights = std::string(kDialog) + " [data-testid=live-clip-highlights] button";
    ASSERT_TRUE(session->wait_until(
        click_until_shown(highlights, "[data-testid=live-clip-highlights-dialog]"), 20000))
        << text_of("[data-testid=live-clip-highlights]");
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('[data-testid=moments-tab]')", 60000))
        << text_of("[data-testid=live-clip-highlights-dialog]");
    EXPECT_EQ(text_of("[data-testid=live-clip-highlights-dialog] .modal-description"),
              "Os melhores trechos de Final, achados sozinhos.");
    EXPECT_NE(text_of("[data-testid=moments-tab] .moments-title").find("Destaque · Final"), std::string::npos)
        << text_of("[data-testid=moments-tab] .moments-title");
    screenshot("live-clip-vod-highlights");
    // Opening it marked it seen in the core's store.
    ASSERT_TRUE(
        session->wait_until("return window.core.invoke('list_detected_moments', {itemId: 'vod-1'}).then(l => "
                            "l.length > 0 && l[0].seen)",
                            10000));
}

}  // namespace
}  // namespace qv::e2e
