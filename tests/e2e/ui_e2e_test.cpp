// The web interface as users run it: in WebKitGTK, inside the real program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "e2e/app_fixture.h"

namespace qv::e2e {
namespace {

constexpr const char* kHomeShown = "return !!document.querySelector('.app-frame.home')";
constexpr const char* kToolsDialogShown = "return !!document.querySelector('[data-testid=tools-dialog]')";

TEST_F(AppTest, TheToolsDialogHoldsThePageUntilTheToolsAreThere) {
    start();
    ASSERT_TRUE(session->wait_until(kToolsDialogShown, 20000))
        << "no tools in the tools folder: the dialog asks";
    session->execute(
        "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));"
        "return true");
    EXPECT_TRUE(session->wait_until("return new Promise(r => setTimeout(() => r(true), 300))", 2000));
    EXPECT_EQ(session->execute(kToolsDialogShown).value, true) << "Escape must not close the tools dialog";

    session.reset();
    install_stand_in_tools();
    start();
    ASSERT_TRUE(session->wait_until(kHomeShown, 20000));
    EXPECT_TRUE(session->wait_until(
        "return window.core.invoke('get_dependencies_status').then(s => s.ffmpegPinned && s.ytdlp && s.deno)",
        10000));
    EXPECT_EQ(session->execute(kToolsDialogShown).value, false);
}

TEST_F(AppTest, ThePageRunsUnderItsOwnPolicy) {
    install_stand_in_tools();
    start();
    // The pre-paint scripts are inline and allowed by their hashes.
    EXPECT_EQ(session->execute("return document.documentElement.getAttribute('data-os')").value, "linux");
    auto injected = session->execute(R"JS(
        return new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), {once: true});
          const s = document.createElement('script');
          s.textContent = 'window.__injected = true';
          document.head.appendChild(s);
          setTimeout(() => resolve(window.__injected === true ? 'ran' : 'silent'), 2000);
        });)JS");
    EXPECT_TRUE(injected.value.is_string() && injected.value.get<std::string>().starts_with("script-src"))
        << injected.value.dump();
    auto remote =
        session->execute("return fetch('http://127.0.0.1:9/x').then(() => 'fetched', e => 'refused')");
    EXPECT_EQ(remote.value, "refused");
}

TEST_F(AppTest, ALibraryCardPlaysItsVideoAndSeeks) {
    const fs::path job = data_root() / "content" / "job-1";
    fs::create_directories(job);
    const std::string command =
        "/usr/bin/ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
        "sine=frequency=440 -t 10 -c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +faststart '" +
        (job / "video.mp4").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ofstream(data_root() / "content" / "library.json")
        << R"([{"id":"done","title":"Vídeo pronto","fileName":"job-1/video.mp4","type":"download",)"
        << R"("status":"complete","date":"2026-05-14T12:00:00+00:00","durationSeconds":10.0}])";
    install_stand_in_tools();
    start();

    // A first run asks for the encoder before anything else.
    ASSERT_TRUE(session->wait_until(
        "return !!document.querySelector('[data-testid=encoder-setup] [data-encoder=cpu]')", 20000));
    session->execute(
        "document.querySelector('[data-testid=encoder-setup] [data-encoder=cpu]').click(); return true");
    ASSERT_TRUE(session->wait_until("return !document.querySelector('[data-testid=encoder-setup]')", 10000));
    ASSERT_TRUE(session->wait_until(
        "return !!document.querySelector('[data-card-id=\"done\"] .play-overlay')", 20000));
    session->execute("document.querySelector('[data-card-id=\"done\"] .play-overlay').click(); return true");
    ASSERT_TRUE(
        session->wait_until("const v = document.querySelector('[data-testid=player-dialog] video');"
                            "return !!v && v.currentTime > 0.2 && v.duration > 9",
                            30000))
        << "the card's video did not play: "
        << session
               ->execute(
                   "const v = document.querySelector('[data-testid=player-dialog] video');"
                   "return v ? [v.src, v.currentTime, v.duration, v.paused, v.readyState, v.networkState,"
                   " v.error && v.error.code] : document.body.innerText.slice(0, 500)")
               .value.dump();
    auto seeked = session->execute(R"JS(
        const v = document.querySelector('[data-testid=player-dialog] video');
        return new Promise((resolve) => { v.onseeked = () => resolve(v.currentTime); v.currentTime = 7; });)JS");
    ASSERT_TRUE(seeked.value.is_number()) << seeked.value.dump();
    EXPECT_NEAR(seeked.value.get<double>(), 7.0, 0.5);
}

}  // namespace
}  // namespace qv::e2e
