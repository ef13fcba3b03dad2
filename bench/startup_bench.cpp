// Time from starting the program to "backend://status" {connected: true} shown by the page, with a
// 10,000-item library and every store full, against an empty data root, in one run. Run under Xvfb and
// a D-Bus session:
//   xvfb-run -a dbus-run-session -- build/bench/bench_startup [items]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "e2e/webdriver.h"
#include "generated_library.h"
#include "library/item.h"
#include "support/temp_dir.h"
#include "timing.h"

using namespace qv;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;

// One start on `home`, in milliseconds; a negative value when it failed.
double startup_ms(const fs::path& home) {
    const auto started = Clock::now();
    auto session = e2e::WebDriverSession::start(
        std::string(QV_BUILD_DIR) + "/quorvanto",
        {{"HOME", home.string()},
         {"XDG_DATA_HOME", (home / "data").string()},
         {"XDG_CACHE_HOME", (home / "cache").string()},
         {"QV_SERVICE_URLS", R"({"account":"http://127.0.0.1:9","zernio":"http://127.0.0.1:9"})"}});
    if (!session) {
        std::fprintf(stderr, "no WebKitWebDriver session\n");
        return -1;
    }
    const bool connected = session->wait_until(
        "const e = document.querySelector('[data-testid=backend-status]');"
        "return !!e && e.dataset.connected === 'true'",
        60000);
    if (!connected) {
        std::fprintf(stderr, "the page did not show the backend connected within 60 s\n");
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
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

}  // namespace

int main(int argc, char** argv) {
    const std::size_t items = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    testing::TempDir empty_home, full_home;
    fill_stores(full_home / "data" / "QuorVantoSoftware", items);

    // The two sides take turns, so that a slower moment of the machine falls on both; best of each.
    double empty = 1e300, full = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const double empty_ms = startup_ms(empty_home.path());
        const double full_ms = startup_ms(full_home.path());
        if (empty_ms < 0 || full_ms < 0) {
            std::fprintf(stderr, "the program did not start under WebKitWebDriver\n");
            return 1;
        }
        empty = std::min(empty, empty_ms);
        full = std::min(full, full_ms);
    }
    std::printf("start-up to backend connected: empty data root %s ms, %zu items and full stores %s ms\n",
                bench::fixed(empty, 0).c_str(), items, bench::fixed(full, 0).c_str());
    std::printf("startup_full_vs_empty: ratio %s (aim ≤ 1.5)\n", bench::fixed(full / empty, 2).c_str());
    return 0;
}
