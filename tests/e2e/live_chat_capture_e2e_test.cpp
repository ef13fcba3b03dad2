// Live chat captured beside a running recording in the real program: the page reads the loopback IRC
// peer of the recording's chat channel and appends each message to the recording's chat.jsonl, in
// arrival order, on the recording's timeline.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/app_fixture.h"
#include "recording/live_source.h"
#include "support/polling.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "support/wss_peer.h"

namespace qv::e2e {
namespace {

using namespace std::chrono_literals;

// One tagged chat line for #foo; the id tag and the text after the last colon are what the test
// looks for in the saved record. The sent timestamp is the same in each message, so growing record
// times cannot come from it.
std::string privmsg(const std::string& id, const std::string& text) {
    return "@badge-info=;badges=;color=#1E90FF;display-name=Ana;emotes=;id=" + id +
           ";room-id=1;tmi-sent-ts=1700000000000;user-id=2 :ana!ana@ana.tmi.twitch.tv PRIVMSG #foo :" + text;
}

// Can be polled while the app is writing: a file that does not exist yet gives no records, and a
// line that does not parse becomes a discarded value instead of throwing. Such a value still
// counts towards the size, so callers check is_object() before reading fields.
std::vector<Json> read_records(const fs::path& file) {
    std::vector<Json> records;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) records.push_back(Json::parse(line, nullptr, false));
    return records;
}

TEST_F(AppTest, ARecordingWithATwitchChannelFillsItsChatInArrivalOrder) {
    install_stand_in_tools();
    qv::testing::install_ytdlp_wrapper(data_root() / "tools");
    // Declared before the source that writes into it, so it is destroyed after it.
    qv::testing::TempDir stream_folder;
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(live.wait_for_segments(1));
    qv::testing::TrustedTestCa trust;
    qv::testing::WssPeer irc(trust.server_identity());
    // Only a JOIN is answered, with the welcome and the echoed join; other lines the client sends
    // get no reply.
    irc.set_responder([](const std::string& text) {
        return text.starts_with("JOIN ")
                   ? std::vector<std::string>{":tmi.twitch.tv 001 justinfan :Welcome",
                                              ":justinfan!justinfan@justinfan JOIN #foo"}
                   : std::vector<std::string>{};
    });
    // The other services named below get this loopback address, which keeps the test off the real
    // ones.
    const std::string closed = "http://127.0.0.1:9";
    start({{"QV_SERVICE_URLS", R"({"twitch-irc":")" + irc.base_url() + R"(","account":")" + closed +
                                   R"(","twitch-gql":")" + closed + R"(","kick-api":")" + closed +
                                   R"(","7tv-api":")" + closed + R"(","bttv-api":")" + closed +
                                   R"(","youtube-web":")" + closed + R"("})"}},
          true);
    // Registered before the recording starts, so the pacing loop sees its progress from the first
    // report.
    session->execute(
        "window.__elapsed = []; window.core.listen('library://recording-progress', "
        "(p) => window.__elapsed.push(p.elapsedSeconds)); return true");

    auto started = session->execute(
        "return window.core.invoke('start_recording', {url: arguments[0], title: 'Ao vivo', chatChannels: "
        "['twitch:foo']})",
        Json::array({live.url()}));
    ASSERT_TRUE(started.value.is_string()) << started.value.dump();
    const std::string id = started.value;
    // Messages are pushed only after the join is seen; one sent earlier could find no client
    // reading the channel.
    ASSERT_TRUE(irc.wait_until([](const auto& frames) {
        for (const auto& frame : frames)
            if (frame.data == "JOIN #foo") return true;
        return false;
    })) << "the page never joined the recording's channel";

    // Each message goes out once the recording has written 1.5 s more stream, so the timeline moves.
    const std::vector<std::string> texts = {"primeira", "segunda", "terceira"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The mark is the latest elapsed time, so with 4.0 on record the next message waits for
        // 5.5. With no report yet it is -1.5, which makes the threshold 0 and lets the first
        // report through.
        session->execute(
            "window.__mark = window.__elapsed.length ? window.__elapsed.at(-1) : -1.5; return true");
        ASSERT_TRUE(session->wait_until(
            "return window.__elapsed.length > 0 && window.__elapsed.at(-1) >= window.__mark + 1.5", 30000));
        irc.push_text(privmsg("m" + std::to_string(i), texts[i]));
    }
    const fs::path chat = data_root() / "content" / "Ao vivo" / "chat.jsonl";
    // The recording is stopped only after all three records are on disk, so the stop cannot cut
    // off a message still on its way.
    ASSERT_TRUE(qv::testing::wait_until([&] { return read_records(chat).size() >= texts.size(); }, 20s))
        << "chat.jsonl holds " << read_records(chat).size() << " records";
    session->execute("return window.core.invoke('stop_recording', {id: arguments[0]})", Json::array({id}));

    // Read afresh after the stop, so a duplicate record written late would break the exact count
    // below.
    const std::vector<Json> records = read_records(chat);
    SCOPED_TRACE("elapsed reports: " + session->execute("return window.__elapsed").value.dump());
    ASSERT_EQ(records.size(), texts.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_TRUE(records[i].is_object());
        SCOPED_TRACE(records[i].dump());
        EXPECT_EQ(records[i]["kind"], "msg") << records[i].dump();
        EXPECT_EQ(records[i]["id"], "m" + std::to_string(i));
        EXPECT_EQ(records[i]["text"], texts[i]);
        if (i > 0) {
            // Strictly greater, which the 1.5 s of stream between messages makes reasonable: equal
            // times would mean the records do not follow the recording's timeline.
            EXPECT_GT(records[i]["t"].get<double>(), records[i - 1]["t"].get<double>());
        }
    }
}

}  // namespace
}  // namespace qv::e2e
