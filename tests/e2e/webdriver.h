#pragma once
// A small W3C WebDriver client for driving the real program through WebKitWebDriver.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace qv::e2e {

struct DriverAnswer {
    long status = 0;
    Json value;  // the "value" member of the answer
};

class WebDriverSession {
  public:
    // Starts WebKitWebDriver and a session running `binary --automation` with `environment` added;
    // `accept_insecure_certs` lets pages reach TLS stand-ins whose certificates they cannot check.
    static std::optional<WebDriverSession> start(const std::string& binary,
                                                 const std::map<std::string, std::string>& environment,
                                                 bool accept_insecure_certs = false);
    // A session with a program already started with WEBKIT_INSPECTOR_SERVER=127.0.0.1:`inspector_port`
    // and --automation, whose application info names it `browser_name`; retried for `timeout_ms` while
    // the program is not listening yet. The program stays the caller's to end.
    static std::optional<WebDriverSession> attach(int inspector_port, const std::string& browser_name,
                                                  int timeout_ms);
    WebDriverSession(WebDriverSession&&) noexcept;
    WebDriverSession& operator=(WebDriverSession&&) = delete;
    ~WebDriverSession();

    DriverAnswer request(const std::string& method, const std::string& path, const Json& body = nullptr);
    // Runs `script` in the current page; a returned Promise is awaited by the driver.
    DriverAnswer execute(const std::string& script, const Json& args = Json::array());
    // Polls `script` until it returns true or `timeout_ms` passes.
    bool wait_until(const std::string& script, int timeout_ms);
    // Saves the window as a PNG at `file` (folders made); false when the driver gave no picture.
    bool save_screenshot(const std::filesystem::path& file);

    pid_t driver_pid() const { return m_driver_pid; }

  private:
    WebDriverSession() = default;
    // Starts WebKitWebDriver on a free port, reaching the program at `target` ("ip:port") when given.
    bool launch_driver(const std::map<std::string, std::string>& environment, const std::string& target);
    // Asks the launched driver for a session running `binary --automation`; false when refused.
    bool create_session(const std::string& binary, bool accept_insecure_certs);
    pid_t m_driver_pid = -1;
    int m_port = 0;
    std::string m_session;
};

// A loopback port that was free a moment ago.
int free_loopback_port();

// Processes whose environment holds NAME=VALUE and whose command line starts with `program`.
std::vector<pid_t> find_processes(const std::string& program, const std::string& env_entry);
bool process_gone(pid_t pid);  // not present, or a zombie

}  // namespace qv::e2e
