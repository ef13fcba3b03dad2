#pragma once
// The built program under WebKitWebDriver for the benchmarks that drive its page.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "e2e/webdriver.h"

namespace qv::bench {

// The program over a private `home` (its data, config and cache folders inside it) with `environment`
// added, once its page is ready; empty, with a line on stderr, when it did not start.
inline std::optional<qv::e2e::WebDriverSession> start_app(const std::filesystem::path& home,
                                                          std::map<std::string, std::string> environment = {},
                                                          bool accept_insecure_certs = false) {
    environment.insert({{"HOME", home.string()},
                        {"XDG_DATA_HOME", (home / "data").string()},
                        {"XDG_CONFIG_HOME", (home / "config").string()},
                        {"XDG_CACHE_HOME", (home / "cache").string()}});
    auto session = qv::e2e::WebDriverSession::start(std::string(QV_BUILD_DIR) + "/quorvanto", environment,
                                                    accept_insecure_certs);
    if (!session ||
        !session->wait_until("return !!window.core && document.readyState === 'complete'", 20000)) {
        std::fprintf(stderr, "could not start the program under WebKitWebDriver\n");
        return std::nullopt;
    }
    return session;
}

// Outside services the benchmarks never reach: a closed loopback port.
inline constexpr const char* kClosedServices =
    R"({"account":"http://127.0.0.1:9","zernio":"http://127.0.0.1:9"})";

}  // namespace qv::bench
