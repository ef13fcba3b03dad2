// The settings dialog in WebKitGTK against the real core: the activity log with its retention, and
// the performance tab's core count and record.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include "base/json.h"
#include "e2e/app_fixture.h"
#include "support/stub_server.h"

namespace qv::e2e {
namespace {

// Drives the settings dialog through a WebDriver-style session and compares what the page shows
// with what the core stores. Each test follows the same order: seed() writes the files, the
// program starts and is switched to Portuguese, then open_tab() brings up one tab. The files come
// first so that they are there when the program starts, and the language comes before any label is
// matched. Page changes arrive asynchronously, so wait_until() polls for a state before execute()
// reads a value from it. Scripts are built as strings by click() and run in the page.
constexpr const char* kHomeShown = "return !!document.querySelector('.app-frame.home')";

// Clicks the first element matching the selector whose text is `text` (any text when empty).
std::string click(const std::string& selector, const std::string& text = "") {
    // Both arguments are pasted into single-quoted JavaScript strings, so neither may contain a
    // single quote; double quotes, as in an aria-label selector, are fine. The text must equal the
    // whole trimmed textContent. When nothing matches, the script answers false instead of
    // throwing, which is why callers compare the result with true.
    return "const el = [...document.querySelectorAll('" + selector + "')].find(e => '" + text +
           "' === '' || e.textContent.trim() === '" + text + "'); if (el) el.click(); return !!el";
}

// Adds the seeded data and the navigation steps to the app fixture. The helpers that assert return
// void because ASSERT_ macros leave the function with a plain return.
class SettingsTest : public AppTest {
  protected:
    void seed() const {
        // An ofstream does not create missing folders, so the data root has to exist before the
        // two writes. Each stream is a temporary that closes at the end of its statement, so the
        // files are complete before start() runs.
        fs::create_directories(data_root());
        std::ofstream(data_root() / "config.json") << R"({"encoder":"cpu"})";
        // One failed and one successful run give the 50% success rate. The failed one started
        // later (1765900000000 against 1765800000000), so it is the newest and survives pruning to
        // one event. Its reason holds markup that would set window.__hacked if the page parsed it
        // as HTML.
        std::ofstream(data_root() / "activity.json") << R"([
  {"id":"9b2f0c1e-0000-4000-8000-000000000002","kind":"render","refItemId":"i2","title":"Corte final",
   "status":"error","startedAt":1765900000000,"endedAt":1765900061700,"durationMs":61700,"encoder":"cpu",
   "speed":null,"fps":null,"reason":"<img src=x onerror=\"window.__hacked=1\">falhou","hasDetails":false,
   "logBytes":0,"reportedAt":null},
  {"id":"9b2f0c1e-0000-4000-8000-000000000001","kind":"download","refItemId":"i1","title":"Aula",
   "status":"success","startedAt":1765800000000,"endedAt":1765800001500,"durationMs":1500,"encoder":null,
   "speed":null,"fps":null,"reason":null,"hasDetails":false,"logBytes":0,"reportedAt":null}
])";
        install_stand_in_tools();
    }

    // The interface in its own language, whatever the test machine's locale.
    void start_in_portuguese(std::map<std::string, std::string> environment = {}) {
        start(std::move(environment));
        // localStorage belongs to the page's origin, so the language can be stored only once the
        // program has loaded its page; the reload then lets the interface start with it.
        session->execute("localStorage.setItem('quorvanto.lng', 'pt'); location.reload(); return true");
        ASSERT_TRUE(session->wait_until("return document.readyState === 'complete' && !!window.core", 20000));
        // A loaded document is not yet a drawn interface; open_tab() needs the home toolbar to be
        // there.
        ASSERT_TRUE(session->wait_until(kHomeShown, 20000));
    }

    void open_tab(const std::string& tab) {
        ASSERT_TRUE(session->wait_until(
            click_until_shown(".home-toolbar [data-dialog=settings]", "[data-testid=settings-dialog]"),
            20000));
        // The tab is found by its data-tab value, so this step does not depend on the language.
        ASSERT_EQ(
            session->execute(click("[data-testid=settings-dialog] [role=tab][data-tab=" + tab + "]")).value,
            true);
    }
};

TEST_F(SettingsTest, TheActivityLogShowsTheCoresRunsAsTextAndPrunesToItsRetention) {
    seed();
    start_in_portuguese();
    open_tab("monitoring");
    ASSERT_TRUE(session->wait_until(
        "return document.querySelector('[data-testid=success-rate]')?.textContent === '50%'", 10000));
    // The label is matched in Portuguese, so this click relies on start_in_portuguese().
    ASSERT_EQ(session->execute(click(".inner-tab", "Histórico")).value, true);
    ASSERT_TRUE(session->wait_until(
        "return document.querySelectorAll('[data-testid=history-row]').length === 2", 10000));
    // The reason must come back character for character: had it been parsed as HTML, the img tag
    // would be an element and missing from textContent.
    EXPECT_EQ(session->execute("return document.querySelector('.history-reason').textContent").value,
              "<img src=x onerror=\"window.__hacked=1\">falhou");
    // querySelector takes the first row, the newest run. Its 61700 ms are 61.7 s, shown as one
    // minute and one second with the fraction dropped.
    EXPECT_EQ(session->execute("return document.querySelector('.history-duration').textContent").value,
              "01:01");
    // Covers the other half of the markup check: the onerror handler did not run.
    EXPECT_EQ(session->execute("return window.__hacked === undefined").value, true);

    // One event at most: the core keeps the newest and announces the list.
    session->execute(R"JS(
        const input = document.querySelector('[data-testid=retention-events]');
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        set.call(input, '1');
        input.dispatchEvent(new Event('input', {bubbles: true}));
        input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
        return true;)JS");
    ASSERT_TRUE(session->wait_until(
        "return document.querySelectorAll('[data-testid=history-row]').length === 1", 10000));
    // The remaining row must be the later of the two seeded runs, not merely one of them.
    EXPECT_EQ(session->execute("return document.querySelector('.history-title').textContent").value,
              "Corte final");
    // Asks the core itself, so a change made only in the page would not pass. The age limit stays
    // at 0 while the event limit becomes 1.
    EXPECT_TRUE(
        session->wait_until("return window.core.invoke('get_activity_settings').then(s => s.maxEvents === 1 "
                            "&& s.maxAgeDays === 0)",
                            10000));
}

TEST_F(SettingsTest, ThePerformanceTabShowsTheCoresTheJobsWillUseAndStoresTheRecord) {
    seed();
    start_in_portuguese();
    open_tab("performance");
    // The doubled backslashes reach the page as \d. Waiting for the pattern rather than for the
    // element skips a state in which the numbers are not filled in yet.
    ASSERT_TRUE(session->wait_until(
        "return /^\\d+ de \\d+ núcleos$/.test(document.querySelector('[data-testid=cores-used] "
        "strong')?.textContent ?? '')",
        10000));
    auto cores = session->execute("return window.core.invoke('get_cpu_core_count')");
    ASSERT_TRUE(cores.value.is_number());
    const int total = cores.value.get<int>();
    // The seeded configuration sets no processor limit, so all cores count as used: 8 cores read
    // "8 de 8 núcleos".
    EXPECT_EQ(session->execute("return document.querySelector('[data-testid=cores-used] strong').textContent")
                  .value,
              std::to_string(total) + " de " + std::to_string(total) + " núcleos");

    ASSERT_EQ(session->execute(click("[aria-label=\"Uso máximo do processador\"] button", "25%")).value,
              true);
    // A quarter of the cores, rounded, but at least two and never more than there are. With 16
    // cores this is 4; with 4 cores the quarter is 1 and is raised to 2; with a single core the
    // lower bound itself drops to 1.
    const int used =
        std::min(total, std::max(std::min(2, total), static_cast<int>(std::lround(total * 0.25))));
    EXPECT_TRUE(session->wait_until(
        "return document.querySelector('[data-testid=cores-used] strong').textContent === '" +
            std::to_string(used) + " de " + std::to_string(total) + " núcleos'",
        10000));
    // The stored limit is the string '25', not a number, and the same click leaves the render
    // setting at 'low'.
    EXPECT_TRUE(
        session->wait_until("return window.core.invoke('get_performance_config').then(p => p.cpuLimit === "
                            "'25' && p.render === 'low')",
                            10000));
}

TEST_F(SettingsTest, TheStartAtLoginSwitchShowsWhatTheSystemHolds) {
    seed();
    start_in_portuguese();
    open_tab("system");
    // A JavaScript expression, not a whole script: the steps below put "return" before it or a
    // property after it.
    constexpr const char* kSwitch = "document.querySelector('[data-testid=autostart-row] [role=switch]')";
    // With the optional chaining, a switch that is not there yet gives undefined, which is not
    // false, so this waits for it both to exist and to be enabled.
    ASSERT_TRUE(session->wait_until(std::string("return ") + kSwitch + "?.disabled === false", 10000));
    EXPECT_EQ(session->execute(std::string("return ") + kSwitch + ".getAttribute('aria-checked')").value,
              "false");
    session->execute(std::string(kSwitch) + ".click(); return true");
    // Waiting for the enabled state as well matters for the second click below, since a click on a
    // disabled button does nothing.
    ASSERT_TRUE(session->wait_until(std::string("return ") + kSwitch +
                                        ".getAttribute('aria-checked') === 'true' && !" + kSwitch +
                                        ".disabled",
                                    10000));
    const fs::path autostart = home / "config" / "autostart";
    // The page's claim is checked on disk. exists() comes first because is_empty() throws on a
    // missing path.
    EXPECT_TRUE(fs::exists(autostart) && !fs::is_empty(autostart));
    session->execute(std::string(kSwitch) + ".click(); return true");
    ASSERT_TRUE(session->wait_until(std::string("return ") + kSwitch +
                                        ".getAttribute('aria-checked') === 'false' && !" + kSwitch +
                                        ".disabled",
                                    10000));
    // Switching off must remove the entry but leave the folder: is_empty() would throw if the
    // folder were gone.
    EXPECT_TRUE(fs::is_empty(autostart));
}

}  // namespace
}  // namespace qv::e2e

namespace qv::e2e {
namespace {

TEST_F(SettingsTest, ASignInTheServiceRefusesIsShownAndCanBeTriedAgain) {
    seed();
    testing::StubServer account;  // answers 404 to every path
    // The variable holds a JSON object from service name to base URL. The stub has to be running
    // before the start, because its address is part of the environment.
    start_in_portuguese({{"QV_SERVICE_URLS", Json{{"account", account.base_url()}}.dump()}});
    open_tab("account");
    auto device_code_requests = [&] {
        std::size_t count = 0;
        // Each comparison adds 0 or 1. The request list is read anew on every call, so the lambda
        // can be polled.
        for (const auto& request : account.requests()) count += request.path == "/api/auth/device/code";
        return count;
    };
    constexpr const char* kFailed =
        "return !!document.querySelector('[data-testid=sign-in-panel][data-state=error]')";

    ASSERT_EQ(session->execute(click("[data-testid=sign-in-panel] button", "Conectar com o navegador")).value,
              true);
    ASSERT_TRUE(session->wait_until(kFailed, 10000));
    // Exactly one request by the time the error shows means that the failure was not retried
    // unasked.
    EXPECT_EQ(device_code_requests(), 1u);
    EXPECT_EQ(session->execute("return document.querySelector('.sign-in-failure strong').textContent").value,
              "Erro de conexão");
    EXPECT_EQ(session->execute("return document.querySelector('.sign-in-failure p').textContent").value,
              "Não foi possível concluir a conexão. Verifique sua internet e tente novamente.");

    // click() answers true even for a disabled button, whose click has no effect, so the retry
    // must be enabled first.
    ASSERT_TRUE(session->wait_until(
        "const b = [...document.querySelectorAll('[data-testid=sign-in-panel] button')]"
        ".find(e => e.textContent.trim() === 'Tentar novamente'); return !!b && !b.disabled",
        10000));
    ASSERT_EQ(session->execute(click("[data-testid=sign-in-panel] button", "Tentar novamente")).value, true);
    // Polls for up to 10 s (100 turns of 100 ms). The server's count is the evidence here, because
    // an error panel alone could still be the one from the first attempt.
    for (int i = 0; i < 100 && device_code_requests() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(device_code_requests(), 2u);
    EXPECT_TRUE(session->wait_until(kFailed, 10000));
}

}  // namespace
}  // namespace qv::e2e
