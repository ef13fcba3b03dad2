#pragma once
// The real program started on a throwaway HOME and data root, driven through WebKitWebDriver. Outside
// services point at a closed loopback port unless a test brings its own stand-in.
#include <gtest/gtest.h>
#include <unistd.h>
#include "support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "e2e/webdriver.h"
#include "recording/live_source.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::e2e {

namespace fs = std::filesystem;

// A script for wait_until: true once `shown` matches; until then it clicks `button` at most once a
// second (on a busy machine the first click can land before the page listens).
inline std::string click_until_shown(const std::string& button, const std::string& shown) {
    return "if (document.querySelector('" + shown +
           "')) return true; const now = Date.now();"
           "if (!window.__clickedAt || now - window.__clickedAt > 1000) {"
           "  window.__clickedAt = now; document.querySelector('" +
           button +
           "')?.click(); }"
           "return false;";
}

// A script that picks `value` in the select matching `selector` the way React hears it.
inline std::string choose_in(const std::string& selector, const std::string& value) {
    return "const select = document.querySelector('" + selector +
           "'); if (!select) return false;"
           "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, '" +
           value + "'); select.dispatchEvent(new Event('change', {bubbles: true})); return true;";
}

// A script that types `value` into the input matching `selector` the way React hears it.
inline std::string type_into(const std::string& selector, const std::string& value) {
    return "const input = document.querySelector('" + selector +
           "'); if (!input) return false;"
           "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '" +
           value + "'); input.dispatchEvent(new Event('input', {bubbles: true})); return true;";
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
        home = fs::temp_directory_path() /
               ("qv-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(home);
        binary = qv::testing::build_dir().string() + "/quorvanto";
    }
    void TearDown() override {
        session.reset();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // HOME and the XDG folders inside `home`, services at a closed port, plus `environment`.
    std::map<std::string, std::string> app_environment(
        std::map<std::string, std::string> environment = {}) const {
        environment["HOME"] = home.string();
        environment["XDG_DATA_HOME"] = (home / "data").string();
        environment["XDG_CONFIG_HOME"] = (home / "config").string();
        environment["XDG_CACHE_HOME"] = (home / "cache").string();
        if (!environment.count("QV_SERVICE_URLS"))
            environment["QV_SERVICE_URLS"] =
                R"({"account":"http://127.0.0.1:9","zernio":"http://127.0.0.1:9",)"
                R"("twitch-gql":"http://127.0.0.1:9","kick-api":"http://127.0.0.1:9",)"
                R"("youtube-web":"http://127.0.0.1:9"})";
        return environment;
    }

    void start(std::map<std::string, std::string> environment = {}, bool accept_insecure_certs = false) {
        environment = app_environment(std::move(environment));
        session.reset();
        if (auto started = WebDriverSession::start(binary, environment, accept_insecure_certs))
            session.emplace(std::move(*started));
        // Thrown, not asserted: an assertion would end only this helper, and the test would go on to use
        // the missing session. The test ends as failed.
        if (!session) throw std::runtime_error("WebKitWebDriver session did not start");
        ASSERT_TRUE(session->wait_until("return !!window.core && document.readyState === 'complete'", 20000));
    }

    // A picture of the window under test-output/e2e/ in the build folder, kept by CI. Two animation
    // frames pass first, so the picture holds what the page shows now rather than its last paint.
    void screenshot(const std::string& name) {
        session->execute(
            "return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => "
            "setTimeout(() => done(true), 0))))");
        const fs::path file = qv::testing::build_dir() / "test-output" / "e2e" / (name + ".png");
        EXPECT_TRUE(session->save_screenshot(file)) << "no screenshot for " << name;
    }

    std::string home_entry() const { return "HOME=" + home.string(); }
    fs::path data_root() const { return home / "data" / "QuorVantoSoftware"; }
    // The library as the core last stored it; a discarded value while it cannot be read.
    Json library_json() const {
        std::ifstream in(data_root() / "content" / "library.json");
        return Json::parse(in, nullptr, false);
    }

    // The answer of core command `command`, or {failed: text} when it is refused.
    Json call(const std::string& command, const Json& args) {
        return session
            ->execute(
                "return window.core.invoke(arguments[0], arguments[1]).then((v) => v ?? null, (e) => ({"
                "failed: String(e?.message ?? e)}))",
                Json::array({command, args}))
            .value;
    }

    // The store at `relative` under the data root as written; null while there is none.
    Json stored(const fs::path& relative) const {
        const fs::path file = data_root() / relative;
        return fs::exists(file) ? Json::parse(qv::testing::read_test_file(file), nullptr, false) : Json();
    }

    // A finished recording "Final" (id vod-1) kept as its playlist and the only library item, with
    // the item's further JSON `fields`.
    void store_finished_recording(const std::string& fields) const {
        const fs::path folder = data_root() / "content" / "Final";
        fs::create_directories(folder);
        qv::testing::make_test_hls(folder);
        qv::testing::write_test_file(
            data_root() / "content" / "library.json",
            R"([{"id":"vod-1","title":"Final","fileName":"Final/variant.m3u8","type":"recording",)"
            R"("status":"complete","date":"2026-01-02T03:04:05+00:00",)" +
                fields + "}]");
    }

    // Presses the editor's submit until the flow closes; the editor's error text if it does not.
    std::optional<std::string> submit_editor(int timeout_ms) {
        if (session->wait_until(
                click_until_shown("[data-testid=editor-submit]", "body:not(:has([data-testid=editor-flow]))"),
                timeout_ms))
            return std::nullopt;
        return session
            ->execute("return document.querySelector('[data-testid=editor-error]')?.textContent ?? ''")
            .value.dump();
    }

    // The stored item that is not `source_id`: the edit queued from it; a discarded value if none.
    Json stored_item_besides(const std::string& source_id) const {
        Json found = Json::value_t::discarded;
        const Json list = library_json();
        if (!list.is_array()) return found;
        for (const auto& entry : list)
            if (entry.is_object() && entry.value("id", "") != source_id) found = entry;
        return found;
    }

    // Debian's ffmpeg and ffprobe marked as the pinned build, and stand-ins for yt-dlp and deno, so the
    // page does not ask for the tools.
    void install_stand_in_tools() const {
        const fs::path tools = data_root() / "tools";
        fs::create_directories(tools);
        fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");
        fs::create_symlink("/usr/bin/ffprobe", tools / "ffprobe");
        std::ofstream(tools / "ffmpeg.build") << "N-121938-g2456a39581\n";
        for (const char* name : {"yt-dlp", "deno"}) {
            std::ofstream(tools / name) << "#!/bin/sh\nexit 0\n";
            fs::permissions(tools / name, fs::perms(0755));
        }
    }

    // The home with nothing in front of it: tools there, the encoder chosen and a cookies file saved.
    void prepare_ready_home() const {
        install_stand_in_tools();
        std::ofstream(data_root() / "config.json") << R"({"encoder":"cpu"})";
        fs::create_directories(data_root() / "auth");
        std::ofstream(data_root() / "auth" / "cookies.txt") << "# Netscape HTTP Cookie File\n";
        fs::permissions(data_root() / "auth" / "cookies.txt", fs::perms(0600));
    }

    // Clicks the element matching `selector` once it is there and enabled.
    bool click_when_ready(const std::string& selector, int timeout_ms = 15000) {
        return session->wait_until("const e = document.querySelector('" + selector +
                                       "'); if (!e || e.disabled) return false; e.click(); return true;",
                                   timeout_ms);
    }

    static inline int counter = 0;
    fs::path home;
    std::string binary;
    std::optional<WebDriverSession> session;
};

// The ready home with a yt-dlp that hands loopback stream addresses to ffmpeg, for recording tests.
class RecordingHomeTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        prepare_ready_home();
        qv::testing::install_ytdlp_wrapper(data_root() / "tools");
    }
};

}  // namespace qv::e2e
