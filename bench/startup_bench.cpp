// Start-up, from the spawn of the process to its page ready, in one run of three sides taking turns:
// - a bare WebKit window (bench_bare_webkit_window): a GTK window whose web view loads an empty page,
//   ready when that page has loaded;
// - the program with a ready home and nothing stored ("empty"), ready when its page shows the backend
//   connected and the library's empty state;
// - the program with a 10,000-item library and every other store full ("full"), ready when its page
//   shows the backend connected and its grid (its first cells are folder cards).
// Each process is started here, its inspector port open, and WebKitWebDriver attaches to it afterwards;
// the page notes the moment it became ready on its own clock. Run under Xvfb and a D-Bus session:
//   xvfb-run -a dbus-run-session -- build/bench/bench_startup [items]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app_session.h"
#include "base/json.h"
#include "e2e/webdriver.h"
#include "generated_library.h"
#include "process/spawn.h"
#include "support/temp_dir.h"
#include "timing.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

// One side: the program, the name its automation session gives, the page it is ready on and when.
struct Side {
    std::string program;
    fs::path home;
    std::string browser_name;
    std::string page;          // the ready page's address starts with this
    std::string ready;         // a script expression, true once the page is ready
    std::string ready_at;      // a script expression, the moment it was ready (ms since the epoch)
    bool moment_kept = false;  // ready_at is a moment the page kept, right however late it is read
    // Of the fastest start so far: spawn to ready, and spawn to the page's load starting.
    double best_ms = 1e300;
    double page_load_ms = 0;
};

// A script answering {at: ms since the epoch} once `side`'s page is ready; null while another document
// is shown. A page not ready yet is watched until it is, so the moment is the page's own, not the next
// poll's. The expressions are put in the text: the program's page allows no eval.
std::string watch_script(const Side& side) {
    return "if (!document.URL.startsWith(arguments[0])) return null;"
           "const isReady = () => (" +
           side.ready + "), at = () => (" + side.ready_at + R"JS();
    const loading = performance.timing.navigationStart;
    if (isReady()) return { at: at(), loading, late: true };
    return new Promise((done) => {
      const look = () => {
        if (!isReady()) return;
        observer.disconnect();
        clearInterval(poll);
        done({ at: at(), loading, late: false });
      };
      const observer = new MutationObserver(look);
      observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
      const poll = setInterval(look, 5);  // readyState and load times are no DOM change
      setTimeout(() => done({ failed: 'not ready within 50 s' }), 50000);
    });
)JS";
}

double epoch_ms(std::chrono::system_clock::time_point when) {
    return std::chrono::duration<double, std::milli>(when.time_since_epoch()).count();
}

// One start of `side`, in milliseconds from the spawn to the page ready; negative when it failed.
double startup_ms(Side& side) {
    const int inspector_port = e2e::free_loopback_port();
    process::SpawnOptions options;
    options.program = side.program;
    options.args = {"--automation"};
    options.environment = bench::environment_with(bench::home_environment(
        side.home, {{"QV_SERVICE_URLS", bench::kClosedServices},
                    {"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector_port)}}));
    const auto spawned = std::chrono::system_clock::now();
    auto child = process::start_child(std::move(options));
    if (!child) {
        std::fprintf(stderr, "%s did not start: %s\n", side.program.c_str(), child.error_text().c_str());
        return -1;
    }
    auto session = e2e::WebDriverSession::attach(inspector_port, side.browser_name, 30000);
    if (!session) {
        std::fprintf(stderr, "WebKitWebDriver could not attach to %s\n", side.program.c_str());
        return -1;
    }
    session->request("POST", "/timeouts", Json{{"script", 55000}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::string script = watch_script(side);
    Json answer;
    while (std::chrono::steady_clock::now() < deadline) {
        answer = session->execute(script, Json::array({side.page})).value;
        if (answer.is_object() && (answer.contains("at") || answer.contains("failed"))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    session.reset();
    if (!answer.is_object() || !answer.contains("at")) {
        std::fprintf(stderr, "%s: the page was not ready: %s\n", side.program.c_str(), answer.dump().c_str());
        return -1;
    }
    // Already ready when first looked at: the figure is an upper bound.
    if (answer.value("late", false) && !side.moment_kept)
        std::fprintf(stderr, "%s: ready before the driver looked\n", side.program.c_str());
    const double ms = answer["at"].get<double>() - epoch_ms(spawned);
    if (ms < side.best_ms) {
        side.best_ms = ms;
        side.page_load_ms = answer.value("loading", 0.0) - epoch_ms(spawned);
    }
    return ms;
}

// A settled library and every other store full.
void fill_stores(const fs::path& root, std::size_t items) {
    bench::write_settled_library(root / "content", items);
    Json events = Json::array();
    for (int i = 0; i < 50; ++i)
        events.push_back({{"id", "e" + std::to_string(i)},
                          {"kind", "download"},
                          {"refItemId", "i"},
                          {"title", "Evento " + std::to_string(i)},
                          {"status", "success"},
                          {"startedAt", 1700000000000 + i},
                          {"endedAt", 1700000001000 + i},
                          {"durationMs", 1000}});
    testing::write_test_file(root / "activity.json", dump_pretty(events));
    Json folders = Json::array();
    for (int i = 0; i < 100; ++i)
        folders.push_back({{"id", "f" + std::to_string(i)},
                           {"name", "Pasta " + std::to_string(i)},
                           {"color", "#3366ff"},
                           {"icon", "folder"},
                           {"createdAt", "2026-01-01T00:00:00+00:00"}});
    testing::write_test_file(root / "content" / "folders.json", dump_pretty(folders));
    Json presets = Json::array();
    for (int i = 0; i < 100; ++i)
        presets.push_back({{"id", "p" + std::to_string(i)},
                           {"name", "Estilo"},
                           {"createdAt", "t"},
                           {"style", {{"font", "Inter"}, {"size", 48}}}});
    testing::write_test_file(root / "caption_presets.json", dump_pretty(presets));
    testing::write_test_file(root / "caption.json", R"({"model": "base", "style": {"font": "Inter"}})");
}

// The program's page: the backend shown connected and the library shown (`library` matches).
Side program_side(const fs::path& home, const std::string& library) {
    return Side{std::string(QV_BUILD_DIR) + "/quorvanto",
                home,
                "Quorvanto",
                "app://localhost/",
                "document.querySelector('[data-testid=backend-status]')?.dataset.connected === 'true' && "
                "!!document.querySelector('" +
                    library + "')",
                "performance.timeOrigin + performance.now()",
                false};
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t items = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    testing::TempDir bare_home, empty_home, full_home;
    bench::prepare_ready_home(empty_home.path());
    bench::prepare_ready_home(full_home.path());
    fill_stores(full_home / "data" / "QuorVantoSoftware", items);

    Side bare{std::string(QV_BUILD_DIR) + "/bench/bench_bare_webkit_window",
              bare_home.path(),
              "bare-webkit-window",
              "about:blank",
              "document.title === 'bare' && document.readyState === 'complete' && "
              "performance.timing.loadEventEnd > 0",
              "performance.timing.loadEventEnd",
              true};
    Side empty = program_side(empty_home.path(), "[data-testid=grid-empty]");
    // Its first cells are folder cards (a hundred of them): the grid shows once the list is in.
    Side full = program_side(full_home.path(), "[data-testid=videos-grid] .card-cell");

    const auto times = bench::take_turns(
        kRounds, [&] { return startup_ms(bare); }, [&] { return startup_ms(empty); },
        [&] { return startup_ms(full); });
    if (!times) {
        std::fprintf(stderr, "a start did not reach its page\n");
        return 1;
    }
    const double bare_ms = (*times)[0].best, empty_ms = (*times)[1].best, full_ms = (*times)[2].best;
    std::printf(
        "start-up from spawn to page ready (best of %d): bare WebKit window %s ms, empty %s ms, "
        "%zu items and full stores %s ms\n",
        kRounds, bench::fixed(bare_ms, 0).c_str(), bench::fixed(empty_ms, 0).c_str(), items,
        bench::fixed(full_ms, 0).c_str());
    std::printf("of which before the page began to load: bare WebKit window %s ms, empty %s ms, full %s ms\n",
                bench::fixed(bare.page_load_ms, 0).c_str(), bench::fixed(empty.page_load_ms, 0).c_str(),
                bench::fixed(full.page_load_ms, 0).c_str());
    std::printf("startup_full_vs_empty: ratio %s (aim ≤ 1.5)\n", bench::fixed(full_ms / empty_ms, 2).c_str());
    std::printf("startup_empty_vs_bare_webkit: ratio %s (aim ≤ 2)\n",
                bench::fixed(empty_ms / bare_ms, 2).c_str());
    return 0;
}
