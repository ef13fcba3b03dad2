// A browser other than the app's web view refuses to frame the wrapper from another loopback origin.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "embed_server/embed_server.h"
#include "process/spawn.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

// Loads a page from a second local server that frames the wrapper, then looks for the browser's
// refusal in its log.
TEST(EmbedServerInChromium, AnotherLoopbackOriginCannotFrameTheWrapper) {
    const std::filesystem::path chromium = "/usr/bin/chromium";
    if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "needs Chromium";
    EmbedServerState state;
    ASSERT_TRUE(embed_server::start_embed_server(state));
    const std::string wrapper =
        "http://127.0.0.1:" + std::to_string(*state.port()) + "/youtube-wrapper?v=dQw4w9WgXcQ";

    // Same host but another port, which is enough to make it a different origin.
    qv::testing::StubServer other_origin;
    other_origin.on(
        "GET", "/outer",
        qv::testing::StubResponse::text(
            200, "<!doctype html><html><body><iframe src=\"" + wrapper + "\"></iframe></body></html>",
            "text/html"));

    // A fresh profile keeps the run apart from any Chromium profile of the user.
    qv::testing::TempDir profile;
    std::mutex log_mutex;
    std::string log;
    // Logging to stderr makes the policy message readable by the test. The virtual time budget
    // gives the frame time to load before the page is dumped and the browser exits.
    process::SpawnOptions run{
        .program = chromium,
        .args = {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--user-data-dir=" + profile.path().string(), "--enable-logging=stderr", "--v=0",
                 "--virtual-time-budget=3000", "--dump-dom", other_origin.url("/outer")}};
    run.stderr_sink = process::OutputSink::bytes([&](std::string_view bytes) {
        // Output arrives in pieces through this callback, so the shared log is changed under the
        // lock.
        std::lock_guard lock(log_mutex);
        log.append(bytes);
    });
    run.time_limit = std::chrono::seconds(60);
    auto ended = process::run_child(std::move(run));
    ASSERT_TRUE(ended) << ended.error_text();
    std::lock_guard lock(log_mutex);
    const std::size_t refused = log.find("violates the following Content Security Policy directive");
    ASSERT_NE(refused, std::string::npos) << log;
    EXPECT_NE(log.find("frame-ancestors app://localhost\". The request has been blocked", refused),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace qv
