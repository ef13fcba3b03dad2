// 10,000 sequential small commands through the bridge against a bare script-message echo in the same
// page and run. Run under Xvfb and a D-Bus session:
//   xvfb-run -a dbus-run-session -- build/bench/bench_bridge
#include <cstdio>
#include <filesystem>

#include "app_session.h"

int main() {
    namespace fs = std::filesystem;
    fs::path home = fs::temp_directory_path() / "qv-bench-bridge";
    fs::create_directories(home);
    auto session = qv::bench::start_app(home);
    if (!session) return 1;
    const char* script = R"JS(
        const n = 10000;
        const echo = window.webkit.messageHandlers.echo;
        return (async () => {
          for (let i = 0; i < 500; i++) { await echo.postMessage('{}'); await window.core.invoke('get_app_version'); }
          let t = performance.now();
          for (let i = 0; i < n; i++) await echo.postMessage('{"op":"invoke"}');
          const bare = performance.now() - t;
          t = performance.now();
          for (let i = 0; i < n; i++) await window.core.invoke('get_app_version');
          const bridge = performance.now() - t;
          return [bare, bridge];
        })();
    )JS";
    auto answer = session->execute(script).value;
    if (!answer.is_array()) {
        std::fprintf(stderr, "benchmark script failed: %s\n", answer.dump().c_str());
        return 1;
    }
    double bare = answer[0].get<double>(), bridge = answer[1].get<double>();
    std::printf("10000 sequential commands: bridge %.0f ms, bare echo %.0f ms, ratio %.2fx (goal <= 1.5x)\n",
                bridge, bare, bridge / bare);
    fs::remove_all(home);
    return 0;
}
