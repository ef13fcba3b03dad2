// The live-clip panel's chat in the real program: frame times while its chat holds 50,000 live records
// (flooded through a loopback Twitch chat peer into a running loopback recording) and 50 more arrive
// each second, against the same panel with an empty chat in the same run (aim: p95 within 16.7 ms).
// Run under Xvfb and a D-Bus session:
//   xvfb-run -a dbus-run-session -- build/bench/bench_live_clip_chat
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app_session.h"
#include "recording/live_source.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "support/wss_peer.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The trickle numbers its messages from this value up, past the ones asked of the flood.
constexpr std::size_t kRecords = 50'000;
// Sets the trickle's pause by whole-number division: 1000 / 50 is 20 ms. The time a push takes
// comes on top, so the real rate is at most this one.
constexpr int kPerSecond = 50;
// Goes to the page script as its first argument. At 60 frames a second, 4000 ms give about 240
// gaps, and the p95 is the sorted gap at index 228.
constexpr int kMeasureMs = 4000;

// The number goes into both the id tag and the text, so two different numbers never give the same
// message. The channel must stay #foo, the one the recording is started with.
std::string privmsg(std::size_t n) {
    return "@badge-info=;badges=;color=#1E90FF;display-name=Ana;emotes=;id=b" + std::to_string(n) +
           ";room-id=1;tmi-sent-ts=1700000000000;user-id=2 :ana!ana@ana.tmi.twitch.tv PRIVMSG #foo "
           ":mensagem " +
           std::to_string(n) + " do chat ao vivo";
}

// The page's frame intervals over `kMeasureMs`: [p95, mean] in milliseconds.
const char* kFrames = R"JS(
    return new Promise((done) => {
      const gaps = []; let last = null; const end = performance.now() + arguments[0];
      const step = (now) => {
        if (last !== null) gaps.push(now - last);
        last = now;
        if (now < end) requestAnimationFrame(step);
        else {
          gaps.sort((a, b) => a - b);
          done([gaps[Math.floor(gaps.length * 0.95)] ?? 0, gaps.reduce((a, b) => a + b, 0) / Math.max(1, gaps.length)]);
        }
      };
      requestAnimationFrame(step);
    });
)JS";

// Reads the whole file again at each call. A file that does not exist yet counts as 0 lines, so a
// caller may start polling before the capture has created it.
std::size_t lines_in(const fs::path& file) {
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) ++count;
    return count;
}

// Succeeds at `count` lines or more. The lines are counted before the clock is looked at, so a
// file found full on the last look still passes, even if that count ran over the limit.
bool wait_for_file_lines(const fs::path& file, std::size_t count, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (lines_in(file) < count)
        if (std::chrono::steady_clock::now() > until)
            return false;
        else
            std::this_thread::sleep_for(250ms);
    return true;
}

// Gives back the exit code, so that main can report and leave in one statement.
int fail(const char* what) {
    std::fprintf(stderr, "live-clip chat bench: %s\n", what);
    return 1;
}

}  // namespace

// Both measurements run in one app session with the same dialog open, so their ratio shows what
// the chat's load adds. The session is declared after the folders and peers, and so is destroyed
// before them.
int main() {
    qv::testing::TempDir home;
    const fs::path data = home.path() / "data" / "QuorVantoSoftware";
    const fs::path tools = data / "tools";
    // The tools, config and cookies all have to be in place before start_app runs.
    fs::create_directories(tools);
    fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");
    fs::create_symlink("/usr/bin/ffprobe", tools / "ffprobe");
    std::ofstream(tools / "ffmpeg.build") << "N-121938-g2456a39581\n";
    // A script that ends at once with success. The unnamed stream closes at the end of the
    // statement, so the text is on file before the mode is changed below.
    std::ofstream(tools / "deno") << "#!/bin/sh\nexit 0\n";
    fs::permissions(tools / "deno", fs::perms(0755));
    qv::testing::install_ytdlp_wrapper(tools);
    std::ofstream(data / "config.json") << R"({"encoder":"cpu"})";
    fs::create_directories(data / "auth");
    std::ofstream(data / "auth" / "cookies.txt") << "# Netscape HTTP Cookie File\n";
    fs::permissions(data / "auth" / "cookies.txt", fs::perms(0600));

    qv::testing::TempDir stream_folder;
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    // The recording started later needs a stream that already has something to fetch.
    if (!live.wait_for_segments(1)) return fail("the loopback stream did not start");
    qv::testing::TrustedTestCa trust;
    qv::testing::WssPeer irc(trust.server_identity());
    // Answers a JOIN with the welcome and the join echo together; any other text from the client
    // gets an empty list of replies.
    irc.set_responder([](const std::string& text) {
        return text.starts_with("JOIN ")
                   ? std::vector<std::string>{":tmi.twitch.tv 001 justinfan :Welcome",
                                              ":justinfan!justinfan@justinfan JOIN #foo"}
                   : std::vector<std::string>{};
    });
    // Of the services listed below, just the chat leads to a working peer. The others get this
    // loopback address, so calls to them stay on the machine.
    const std::string closed = "http://127.0.0.1:9";
    // The JSON is joined by hand and the addresses go in unescaped, so they must hold no quotes or
    // backslashes.
    auto session = qv::bench::start_app(
        home.path(),
        {{"QV_SERVICE_URLS", R"({"twitch-irc":")" + irc.base_url() + R"(","account":")" + closed +
                                 R"(","twitch-gql":")" + closed + R"(","kick-api":")" + closed +
                                 R"(","7tv-api":")" + closed + R"(","bttv-api":")" + closed +
                                 R"(","youtube-web":")" + closed + R"("})"}},
        true);
    if (!session) return 1;
    if (!session->wait_until("return !!document.querySelector('.app-frame.home')", 20000))
        return fail("the home page did not show");

    auto started = session->execute(
        "return window.core.invoke('start_recording', {url: arguments[0], title: 'Ao vivo', chatChannels: "
        "['twitch:foo']})",
        qv::Json::array({live.url()}));
    // The command answers with the new recording's id, which finds its card below and stops it at
    // the end; an answer of another type counts as a failure.
    if (!started.value.is_string()) return fail("the recording did not start");
    const std::string id = started.value;
    // The flood must not begin before the client has asked for the channel, so this looks for the
    // exact JOIN frame among those the peer received.
    if (!irc.wait_until([](const auto& frames) {
            for (const auto& frame : frames)
                if (frame.data == "JOIN #foo") return true;
            return false;
        }))
        return fail("the page never joined the chat");

    // The panel of the recording with its chat open.
    const std::string open_panel =
        "if (document.querySelector('[data-testid=live-clip-dialog]')) return true;"
        "if (!window.__clickedAt || Date.now() - window.__clickedAt > 1000) { window.__clickedAt = "
        "Date.now();"
        "  document.querySelector('[data-card-id=\"" +
        id + "\"] [data-action=clip]')?.click(); } return false;";
    // The script is polled until the dialog exists. It clicks at most about once a second: a poll
    // 400 ms after a click does nothing, one after 1001 ms clicks again. A card not yet drawn is
    // passed over by `?.`.
    if (!session->wait_until(open_panel, 60000)) return fail("the live-clip dialog did not open");
    // The first script reports success as soon as it has clicked, before the chat need be drawn,
    // hence the second wait for the chat element itself.
    if (!session->wait_until(
            "const b = [...document.querySelectorAll('[data-testid=live-clip-dialog] button')]"
            ".find(x => x.textContent.includes('Ver chat')); if (!b) return false; b.click();"
            "return true;",
            20000) ||
        !session->wait_until("return !!document.querySelector('.live-clip-chat')", 10000))
        return fail("the panel's chat did not open");

    // An answer that is not a pair becomes {0, 0}, which the ratios below guard against dividing
    // by.
    const auto measure = [&]() -> std::pair<double, double> {
        auto answer = session->execute(kFrames, qv::Json::array({kMeasureMs})).value;
        if (!answer.is_array() || answer.size() != 2) return {0, 0};
        return {answer[0].get<double>(), answer[1].get<double>()};
    };
    // Has to come before the flood, since the chat is not emptied again afterwards.
    const auto [empty_p95, empty_mean] = measure();

    // 50,000 live records, all taken by the recording's chat capture before measuring.
    irc.flood(kRecords, privmsg);
    // The folder carries the title given to start_recording.
    const fs::path chat = data / "content" / "Ao vivo" / "chat.jsonl";
    if (!wait_for_file_lines(chat, kRecords, 300s))
        return fail("the flood never reached the recording's chat");
    // A pause of one second kept by the page's own timer, giving the page time to settle after the
    // flood. The result is not needed.
    session->wait_until("return new Promise(r => setTimeout(() => r(true), 1000))", 3000);

    // Written here while the trickle thread reads it, so it has to be atomic.
    std::atomic<bool> pushing = true;
    // Runs through the whole second measurement. No return may be added between here and the join:
    // destroying a thread that is still joinable ends the program.
    std::thread trickle([&] {
        for (std::size_t n = kRecords; pushing; ++n) {
            irc.push_text(privmsg(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kPerSecond));
        }
    });
    const auto [full_p95, full_mean] = measure();
    pushing = false;
    // The flag must be cleared first, or this would wait forever; the thread sees it after its
    // current pause of about 20 ms.
    trickle.join();
    session->execute("return window.core.invoke('stop_recording', {id: arguments[0]})",
                     qv::Json::array({id}));

    using qv::bench::fixed;
    // The aim applies to the full chat's milliseconds, not to the ratio: 20.0 ms against 16.0 ms
    // prints a ratio of 1.25 and still misses 16.7 ms.
    std::printf(
        "live-clip chat frame p95, 50,000 live records + 50/s: ratio %s (aim ≤ 16.7 ms: %s ms, empty chat %s "
        "ms)\n",
        fixed(empty_p95 > 0 ? full_p95 / empty_p95 : 0, 2).c_str(), fixed(full_p95, 1).c_str(),
        fixed(empty_p95, 1).c_str());
    std::printf(
        "live-clip chat mean frame, 50,000 live records + 50/s: ratio %s (aim ≤ 16.7 ms: %s ms, empty chat "
        "%s ms)\n",
        fixed(empty_mean > 0 ? full_mean / empty_mean : 0, 2).c_str(), fixed(full_mean, 1).c_str(),
        fixed(empty_mean, 1).c_str());
    return 0;
}
