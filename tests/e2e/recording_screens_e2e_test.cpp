// The recording screens in the real program: followed channels through their dialog, a recording
// started from "Gravar" and a channel's clips in "Explorar", driven as a user does.
#include <gtest/gtest.h>

#include "e2e/app_fixture.h"
#include "recording/live_source.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::e2e {
namespace {

using qv::testing::RecordedRequest;
using qv::testing::StubResponse;

// Works the recording screens by clicking and typing in the page, then checks the outcome in the
// stored files, the library and the requests a stub received. Each test puts its own surroundings
// in place before starting the program: a yt-dlp that fails, a wrapper with a loopback live
// stream, or a stub that answers clip queries. The helpers open dialogs from the home toolbar and
// poll the disk, because a click returns before its effect has been saved.
constexpr const char* kHomeShown = "return !!document.querySelector('.app-frame.home')";

// SetUp does not start the program, since each test first has a tool or service address of its own
// to set.
class RecordingScreensTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        prepare_ready_home();
    }

    // The dialog name goes unquoted into an attribute selector, so it has to be a plain word such
    // as monitoring. A failed assertion returns only from this helper, not from the test.
    void open_home_dialog(const std::string& dialog, const std::string& shown) {
        ASSERT_TRUE(session->wait_until(kHomeShown, 20000));
        ASSERT_TRUE(session->wait_until(
            click_until_shown(".home-toolbar [data-dialog=" + dialog + "]", shown), 20000));
    }
    // "Novo conteúdo" on its `index`-th tab (1: "Gravar", 4: "Explorar").
    void open_content_tab(int index, const std::string& shown) {
        // nth-child counts from 1, hence the first tab is 1 and not 0.
        open_home_dialog("newContent", "[data-testid=content-modal]");
        ASSERT_TRUE(session->wait_until(
            click_until_shown(
                "[data-testid=content-modal] [role=tab]:nth-child(" + std::to_string(index) + ")", shown),
            10000));
    }
    Json stored_channels() {
        // A list caught missing or half-written parses to a discarded value and does not throw,
        // which lets wait_for_store read it at any moment.
        return Json::parse(qv::testing::read_test_file(data_root() / "live_monitor.json"), nullptr, false);
    }
    // Waits until the stored list satisfies `check`.
    bool wait_for_store(const std::function<bool(const Json&)>& check) {
        // 150 rounds with a pause of 100 ms give about 15 seconds. The pause is a promise in the
        // page, and anything that is not an array is passed over before the check sees it.
        for (int i = 0; i < 150; ++i) {
            const Json list = stored_channels();
            if (list.is_array() && check(list)) return true;
            session->wait_until("return new Promise(r => setTimeout(() => r(true), 100))", 2000);
        }
        return false;
    }
    std::string text_of(const std::string& selector) {
        // A missing element comes back as null and then as an empty string, so a comparison with
        // the expected text fails in the ordinary way.
        const Json text =
            session->execute("return document.querySelector('" + selector + "')?.textContent ?? null").value;
        return text.is_string() ? text.get<std::string>() : "";
    }
};

// One channel is followed through its whole life: added, refused as a duplicate, renamed, switched
// off and removed. Each part relies on the stored list left by the one before.
TEST_F(RecordingScreensTest, TheMonitorDialogAddsConfiguresTogglesAndRemovesAChannel) {
    // Offline to every probe, and no pictures to fetch.
    qv::testing::write_test_file(data_root() / "tools" / "yt-dlp", "#!/bin/sh\nexit 1\n");
    start();
    open_home_dialog("monitoring", "[data-testid=monitor-empty]");

    // Left without its argument on purpose; the uses below append "(2)" to configure, "(3)" to
    // switch and "(4)" to remove.
    const std::string card_action = "[data-testid=monitor-card] .monitor-card-actions button:nth-child";
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=monitor-empty] button", "[data-testid=handle-field]"), 10000));
    ASSERT_EQ(session->execute(type_into("[data-testid=handle-field]", "https://kick.com/CaNaL/")).value,
              true);
    // The platform is never chosen by hand. The dialog has to recognise it from the link, which is
    // why this is awaited before the other fields.
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('[data-testid=detected]')", 5000));
    ASSERT_EQ(session->execute(type_into("[data-testid=label-field]", "Canal da Kick")).value, true);
    ASSERT_EQ(session->execute(choose_in("[data-testid=height-choice]", "720")).value, true);
    // The clip commands switch off.
    session->execute(
        "document.querySelectorAll('[data-testid=channel-dialog] input[role=switch]')[1].click()");
    ASSERT_TRUE(click_when_ready("[data-testid=channel-submit]"));
    // The size is settled before the first element is read on the next line.
    ASSERT_TRUE(wait_for_store([](const Json& list) { return list.size() == 1; }));
    Json channel = stored_channels()[0];
    EXPECT_EQ(channel["platform"], "kick");
    // The handle keeps the capitals as typed, and the address below loses the trailing slash.
    EXPECT_EQ(channel["handle"], "CaNaL");
    EXPECT_EQ(channel["url"], "https://kick.com/CaNaL");
    EXPECT_EQ(channel["label"], "Canal da Kick");
    EXPECT_EQ(channel["maxHeight"], 720);
    EXPECT_EQ(channel["recordChat"], true);
    // Of the three switches only the second was clicked, so chat and mark commands show their
    // default, which is on.
    EXPECT_EQ(channel["clipCommands"], false);
    EXPECT_EQ(channel["markCommands"], true);
    EXPECT_EQ(channel["enabled"], true);
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('[data-testid=monitor-card]')", 10000));

    // The same channel again is refused and the dialog stays open.
    ASSERT_TRUE(session->wait_until(
        click_until_shown(".monitor-toolbar .button-primary", "[data-testid=handle-field]"), 10000));
    // Written differently from the stored link, in lower case and without the slash, so the
    // duplicate must be found regardless of case.
    session->execute(type_into("[data-testid=handle-field]", "https://kick.com/canal"));
    ASSERT_TRUE(click_when_ready("[data-testid=channel-submit]"));
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('[data-testid=channel-error]')", 10000));
    EXPECT_EQ(text_of("[data-testid=channel-error]"), "Esse canal já está na lista.");
    // The refusal must leave the list on disk as it was, not only show a message.
    EXPECT_EQ(stored_channels().size(), 1u);
    session->execute(
        "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));"
        "return true");
    ASSERT_TRUE(session->wait_until("return !document.querySelector('[data-testid=channel-dialog]')", 10000));

    // Configured: a new name, no chat, best quality.
    ASSERT_TRUE(
        session->wait_until(click_until_shown(card_action + "(2)", "[data-testid=label-field]"), 10000));
    session->execute(type_into("[data-testid=label-field]", "Renomeado"));
    // The empty choice means no height limit, which the file may express as a null or by leaving
    // maxHeight out; both are accepted below.
    session->execute(choose_in("[data-testid=height-choice]", ""));
    session->execute(
        "document.querySelectorAll('[data-testid=channel-dialog] input[role=switch]')[0].click()");
    ASSERT_TRUE(click_when_ready("[data-testid=channel-submit]"));
    // The name is saved by the same submit as the other settings, so once it appears they can be
    // read too.
    ASSERT_TRUE(wait_for_store([](const Json& list) { return list[0].value("label", "") == "Renomeado"; }));
    channel = stored_channels()[0];
    EXPECT_EQ(channel["recordChat"], false);
    EXPECT_TRUE(!channel.contains("maxHeight") || channel["maxHeight"].is_null()) << channel.dump();
    // Renaming changes the label only; the handle still identifies the channel.
    EXPECT_EQ(channel["handle"], "CaNaL");

    ASSERT_TRUE(click_when_ready(card_action + "(3)"));
    ASSERT_TRUE(wait_for_store([](const Json& list) { return list[0]["enabled"] == false; }));
    // The card stays in the list, dimmed to an opacity of 0.6, so switching off is told apart from
    // removal.
    ASSERT_TRUE(session->wait_until(
        "return document.querySelector('[data-testid=monitor-card]')?.style.opacity === '0.6'", 10000));
    screenshot("monitor-channel-switched-off");

    ASSERT_TRUE(click_when_ready(card_action + "(4)"));
    // Removing the last channel has to leave an empty array in the file; a missing file would not
    // pass, as wait_for_store accepts arrays only.
    ASSERT_TRUE(wait_for_store([](const Json& list) { return list.empty(); }));
    EXPECT_TRUE(session->wait_until("return !!document.querySelector('[data-testid=monitor-empty]')", 10000));
}

// Goes from a typed link to a segment on disk, with the qualities read through the yt-dlp wrapper.
TEST_F(RecordingScreensTest, GravarRecordsTheLoopbackLiveStream) {
    qv::testing::install_ytdlp_wrapper(data_root() / "tools");
    // Declared before the live source so that the folder outlives the process writing into it.
    qv::testing::TempDir stream_folder;
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    // The stream needs a segment to offer before the program is pointed at it.
    ASSERT_TRUE(live.wait_for_segments(1));
    start();
    open_content_tab(1, "[data-testid=record-url]");
    ASSERT_EQ(session->execute(type_into("[data-testid=record-url]", live.url())).value, true);
    // The dialog fills in a name of its own for the link. Waiting for it first keeps that late
    // suggestion from replacing the name typed next, on which the folder and the checks below
    // depend.
    ASSERT_TRUE(session->wait_until("return document.querySelector('[data-testid=record-name]').value !== ''",
                                    10000));
    ASSERT_EQ(session->execute(type_into("[data-testid=record-name]", "Ao vivo")).value, true);
    // Ready once the settled link has its qualities read by yt-dlp from the stand-in's playlist.
    ASSERT_TRUE(
        session->wait_until("const b = document.querySelector('[data-testid=start-recording]');"
                            "const q = document.querySelector('[data-testid=quality]');"
                            "return !!b && !b.disabled && !!q && !q.querySelector('.spin')",
                            30000));
    screenshot("gravar-ready");
    ASSERT_TRUE(click_when_ready("[data-testid=start-recording]"));
    // The dialog closes once the recording is accepted; if it stays, its error text is added to
    // the failure.
    ASSERT_TRUE(session->wait_until("return !document.querySelector('[data-testid=content-modal]')", 15000))
        << text_of("[data-testid=content-error]");

    // The folder takes its name from the title typed above.
    const fs::path first_segment = data_root() / "content" / "Ao vivo" / "live" / "seg00000.ts";
    ASSERT_TRUE(session->wait_until(
        "return window.core.invoke('get_library').then(items => items.some(i => i.title === 'Ao vivo' && "
        "i.type === 'recording' && i.status === 'processing'))",
        30000));
    // Up to 300 pauses of 100 ms, about 30 seconds. The loop also ends when time runs out, so the
    // file is checked again after it.
    for (int i = 0; i < 300 && !fs::exists(first_segment); ++i)
        session->wait_until("return new Promise(r => setTimeout(() => r(true), 100))", 2000);
    EXPECT_TRUE(fs::exists(first_segment));
    screenshot("gravar-recording");
    // The recording is stopped through its library id so that it does not run on past the test.
    const Json items = session->execute("return window.core.invoke('get_library')").value;
    for (const auto& item : items)
        if (item.value("title", "") == "Ao vivo")
            session->execute("return window.core.invoke('stop_recording', {id: arguments[0]})",
                             Json::array({item["id"]}));
}

// Views fall from 3000 to 1000 while the creation dates rise, so the order 1, 2, 3 on the page is
// by views and not newest first. hasNextPage is false, which is why no button for more is
// expected.
constexpr const char* kThreeClips = R"({"data":{"user":{"clips":{"edges":[
  {"cursor":"c1","node":{"id":"1","slug":"Primeiro","title":"O mais visto","viewCount":3000,"durationSeconds":20,
   "createdAt":"2024-05-01T12:00:00Z","thumbnailURL":"","curator":{"displayName":"Fã"},"game":{"name":"Xadrez"}}},
  {"cursor":"c2","node":{"id":"2","slug":"Segundo","title":"O segundo","viewCount":2000,"durationSeconds":25,
   "createdAt":"2024-05-02T12:00:00Z","thumbnailURL":"","curator":{"displayName":"Fã"},"game":{"name":"Xadrez"}}},
  {"cursor":"c3","node":{"id":"3","slug":"Terceiro","title":"O terceiro","viewCount":1000,"durationSeconds":30,
   "createdAt":"2024-05-03T12:00:00Z","thumbnailURL":"","curator":{"displayName":"Fã"},"game":{"name":"Xadrez"}}}
  ],"pageInfo":{"hasNextPage":false}}}}})";

// Counting cards is not enough while a load is under way, so the placeholders must be gone as
// well.
constexpr const char* kThreeCardsShown =
    "return document.querySelectorAll('[data-testid=clip-card]').length === 3 && "
    "!document.querySelector('[data-testid=clip-placeholder]')";

// Covers the way from a channel link to library entries: the query sent, the cards shown, the
// change of period and the downloads started.
TEST_F(RecordingScreensTest, ExplorarListsAChannelsClipsAndStartsThePickedDownloads) {
    qv::testing::TrustedTestCa trust;
    qv::testing::StubServer gql{trust.server_identity()};
    // Every query gets this same answer, whatever its period, so only the recorded request bodies
    // tell week from month.
    gql.on("POST", "/gql", StubResponse::json(200, kThreeClips));
    start({{"SSL_CERT_FILE", trust.ca_file().string()},
           {"QV_SERVICE_URLS", R"({"account":"http://127.0.0.1:9","zernio":"http://127.0.0.1:9",)"
                               R"("twitch-gql":")" +
                                   gql.base_url() + R"(","kick-api":"http://127.0.0.1:9"})"}});
    open_content_tab(4, "[data-testid=explore-channel]");
    ASSERT_EQ(
        session->execute(type_into("[data-testid=explore-channel]", "https://www.twitch.tv/Canal")).value,
        true);
    ASSERT_TRUE(session->wait_until(kThreeCardsShown, 20000));
    EXPECT_EQ(session
                  ->execute("return [...document.querySelectorAll('[data-testid=clip-card]')].map(c => "
                            "c.dataset.id).join(',')")
                  .value,
              "1,2,3");
    // No cursor came back: nothing more to load.
    EXPECT_EQ(session->execute("return !!document.querySelector('[data-testid=load-more]')").value, false);
    // Index 0 is the first query the program sent. Both at() calls throw if the request or its
    // query is absent, so a request must have arrived before this is used.
    auto query_of = [&](std::size_t index) {
        return Json::parse(gql.requests().at(index).body).at("query").get<std::string>();
    };
    EXPECT_NE(query_of(0).find(R"(user(login: "Canal"))"), std::string::npos) << query_of(0);
    // No period has been picked yet, so the last week is the default.
    EXPECT_NE(query_of(0).find("period: LAST_WEEK"), std::string::npos) << query_of(0);

    ASSERT_TRUE(click_when_ready("[data-testid=period-month]"));
    // The month brings the same three clips, so the cards alone could still be the week's. Waiting
    // for the second request, for up to about 20 seconds, shows that the new period was really
    // asked for.
    for (int i = 0; i < 200 && gql.request_count() < 2; ++i)
        session->wait_until("return new Promise(r => setTimeout(() => r(true), 100))", 2000);
    // Exactly two: one query for each period, and none repeated.
    ASSERT_EQ(gql.request_count(), 2u);
    ASSERT_TRUE(session->wait_until(kThreeCardsShown, 20000));
    EXPECT_NE(query_of(1).find("period: LAST_MONTH"), std::string::npos);
    // The month's cards may replace the week's just after they show: a card whose click was lost to that is
    // clicked again, at most once a second.
    ASSERT_TRUE(session->wait_until(
        "const cards = [...document.querySelectorAll('[data-testid=clip-card]')];"
        "const b = document.querySelector('[data-testid=start-clips]');"
        "if (cards.length === 3 && cards.every(c => c.getAttribute('aria-pressed') === 'true'))"
        "  return !!b && !b.disabled;"
        "const now = Date.now();"
        "if (!window.__pickedAt || now - window.__pickedAt > 1000) {"
        "  window.__pickedAt = now;"
        "  cards.filter(c => c.getAttribute('aria-pressed') !== 'true').forEach(c => c.click()); }"
        "return false;",
        20000));
    screenshot("explorar-three-picked");
    ASSERT_TRUE(click_when_ready("[data-testid=start-clips]"));
    ASSERT_TRUE(session->wait_until(
        "return window.core.invoke('get_library').then(items => items.length === 3)", 20000));
    // The library lists the newest first: the most viewed clip, started last.
    const Json items = session->execute("return window.core.invoke('get_library')").value;
    // Each address is built from the clip's slug, not its numeric id: the clip with id 1 becomes
    // the one ending in Primeiro.
    const char* expected[][2] = {{"O mais visto", "https://clips.twitch.tv/Primeiro"},
                                 {"O segundo", "https://clips.twitch.tv/Segundo"},
                                 {"O terceiro", "https://clips.twitch.tv/Terceiro"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]["type"], "download");
        EXPECT_EQ(items[i]["title"], expected[i][0]);
        EXPECT_EQ(items[i]["sourceUrl"], expected[i][1]);
    }
}

}  // namespace
}  // namespace qv::e2e
