// 10,000 sequential small commands through the bridge against a bare script-message echo in the same
// page and run, the two sides taking turns in blocks of 500 so that a slower moment of the machine
// falls on both. Run under Xvfb and a D-Bus session:
//   xvfb-run -a dbus-run-session -- build/bench/bench_bridge
#include <cstdio>
#include <filesystem>

#include "app_session.h"
#include "timing.h"

int main() {
    namespace fs = std::filesystem;
    fs::path home = fs::temp_directory_path() / "qv-bench-bridge";
    fs::create_directories(home);
    auto session = qv::bench::start_app(home);
    if (!session) return 1;
    const char* script = R"JS(
        const blocks = 20, each = 500;
        const echo = window.webkit.messageHandlers.echo;
        return (async () => {
          for (let i = 0; i < 500; i++) { await echo.postMessage('{}'); await window.core.invoke('get_app_version'); }
          let bare = 0, bridge = 0;
          for (let b = 0; b < blocks; b++) {
            let t = performance.now();
            for (let i = 0; i < each; i++) await echo.postMessage('{"op":"invoke"}');
            bare += performance.now() - t;
            t = performance.now();
            for (let i = 0; i < each; i++) await window.core.invoke('get_app_version');
            bridge += performance.now() - t;
          }
          return [bare, bridge];
        })();
    )JS";
    auto answer = session->execute(script).value;
    if (!answer.is_array()) {
        std::fprintf(stderr, "benchmark script failed: %s\n", answer.dump().c_str());
        return 1;
    }
    const double bare = answer[0].get<double>(), bridge = answer[1].get<double>();
    std::printf("10000 sequential commands: bridge %s ms, bare echo %s ms\n",
                qv::bench::fixed(bridge, 0).c_str(), qv::bench::fixed(bare, 0).c_str());
    std::printf("bridge_vs_bare_echo: ratio %s (aim ≤ 1.5)\n", qv::bench::fixed(bridge / bare, 2).c_str());
    fs::remove_all(home);
    return 0;
}
