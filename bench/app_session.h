#pragma once
// The built program under WebKitWebDriver for the benchmarks that drive its page.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/webdriver.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

extern char** environ;

namespace qv::bench {

// `environment` with HOME and the data, config and cache folders inside the private `home`.
inline std::map<std::string, std::string> home_environment(
    const std::filesystem::path& home, std::map<std::string, std::string> environment = {}) {
    environment.insert({{"HOME", home.string()},
                        {"XDG_DATA_HOME", (home / "data").string()},
                        {"XDG_CONFIG_HOME", (home / "config").string()},
                        {"XDG_CACHE_HOME", (home / "cache").string()}});
    return environment;
}

// This process's environment with `added` put over it, as "NAME=value" entries for a child.
inline std::vector<std::string> environment_with(const std::map<std::string, std::string>& added) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!added.count(text.substr(0, text.find('=')))) entries.push_back(text);
    }
    for (const auto& [name, value] : added) entries.push_back(name + "=" + value);
    return entries;
}

// A home with nothing in front of the library: tools there, the encoder chosen, a cookies file.
inline void prepare_ready_home(const std::filesystem::path& home) {
    const std::filesystem::path root = home / "data" / "QuorVantoSoftware";
    testing::link_system_ffmpeg(root / "tools");
    testing::write_test_file(root / "tools" / "ffmpeg.build", "N-121938-g2456a39581\n");
    for (const char* name : {"yt-dlp", "deno"}) {
        testing::write_test_file(root / "tools" / name, "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(root / "tools" / name, std::filesystem::perms(0755));
    }
    testing::write_test_file(root / "config.json", R"({"encoder":"cpu"})");
    testing::write_test_file(root / "auth" / "cookies.txt", "# Netscape HTTP Cookie File\n");
    std::filesystem::permissions(root / "auth" / "cookies.txt", std::filesystem::perms(0600));
}

// The program over a private `home` (its data, config and cache folders inside it) with `environment`
// added, once its page is ready; empty, with a line on stderr, when it did not start.
inline std::optional<qv::e2e::WebDriverSession> start_app(const std::filesystem::path& home,
                                                          std::map<std::string, std::string> environment = {},
                                                          bool accept_insecure_certs = false) {
    auto session = qv::e2e::WebDriverSession::start(std::string(QV_BUILD_DIR) + "/quorvanto",
                                                    home_environment(home, std::move(environment)),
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
