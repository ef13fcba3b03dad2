/*
 * Runs WebKitWebDriver as a child process and speaks the WebDriver protocol to it over loopback
 * HTTP. start() and attach() both launch a driver on a free port and then ask it for a session;
 * after that, request() carries the commands, with execute(), wait_until() and save_screenshot()
 * built on it. The object owns the driver's process group and ends it when destroyed. The
 * functions at the end read /proc to find processes and to tell whether one has ended.
 */
#include "e2e/webdriver.h"

#include <curl/curl.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/base64.h"

namespace qv::e2e {

// The zeroed address asks for port 0, which makes the kernel pick a free one; getsockname then
// reads which it was. The socket is closed before returning so that the driver can bind the port
// itself.
int free_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

namespace {

// libcurl may deliver a body in several pieces, so each is appended. Returning fewer bytes than
// were given would make it abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// A failed transfer leaves status at 0 and value null, so callers need only compare the status. An
// HTTP error keeps its status and its "value", which then describes the error.
DriverAnswer http(const std::string& method, const std::string& url, const Json& body) {
    CURL* curl = curl_easy_init();
    std::string response;
    std::string text = body.is_null() ? std::string() : body.dump();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // libcurl keeps the pointer and does not copy the text, so the string must live until the
    // transfer is over.
    if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    DriverAnswer answer;
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        // With exceptions turned off, a malformed body parses to a discarded value that is not an
        // object, and the answer's value stays null.
        Json parsed = Json::parse(response, nullptr, false);
        if (parsed.is_object() && parsed.contains("value")) answer.value = parsed["value"];
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

// A file that cannot be opened gives an empty string, which process_gone() relies on.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

bool WebDriverSession::launch_driver(const std::map<std::string, std::string>& environment,
                                     const std::string& target) {
    // The free port can be taken by a parallel test before the driver binds it: then the driver exits at
    // once and another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = free_loopback_port();
        const std::string port = "--port=" + std::to_string(m_port);
        const std::string target_option = "--target=" + target;
        pid_t pid = fork();
        if (pid == 0) {
            // The child leads its own process group, so the destructor can signal the driver and
            // the programs it started together. The setenv calls that follow change the child's
            // environment only.
            setpgid(0, 0);
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            // Without a target, the null in its place ends the argument list early. _exit is
            // reached only if execl fails; it skips the exit handlers and stream flushing that
            // belong to the parent.
            execl("/usr/bin/WebKitWebDriver", "WebKitWebDriver", port.c_str(),
                  target.empty() ? static_cast<char*>(nullptr) : target_option.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string base = "http://127.0.0.1:" + std::to_string(m_port);
        bool exited = false;
        // Polls up to 100 times with 50 ms between tries, about 5 seconds plus request time. A
        // driver that has exited is noticed and reaped in between, so a lost port does not use up
        // the whole wait.
        for (int i = 0; i < 100 && http("GET", base + "/status", nullptr).status != 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A driver of another test answering on the port we lost counts as a lost race too.
        if (exited || waitpid(pid, nullptr, WNOHANG) == pid) continue;
        // Stored only once the driver is accepted, so the destructor never signals the pid of an
        // attempt that was already reaped.
        m_driver_pid = pid;
        return true;
    }
    return false;
}

std::optional<WebDriverSession> WebDriverSession::start(const std::string& binary,
                                                        const std::map<std::string, std::string>& environment,
                                                        bool accept_insecure_certs) {
    // The driver picks the program's inspector port the same racy way; a program that lost it never
    // answers, so the session is refused and a fresh driver and program are tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Declared inside the loop so that a refused attempt is destroyed, and its driver and
        // program killed, before the next one begins.
        WebDriverSession session;
        if (!session.launch_driver(environment, "")) return std::nullopt;
        if (session.create_session(binary, accept_insecure_certs)) return session;
    }
    return std::nullopt;
}

bool WebDriverSession::create_session(const std::string& binary, bool accept_insecure_certs) {
    Json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "Quorvanto"},
            {"acceptInsecureCerts", accept_insecure_certs},
            {"webkitgtk:browserOptions", {{"binary", binary}, {"args", Json::array({"--automation"})}}}}}}}};
    DriverAnswer created =
        http("POST", "http://127.0.0.1:" + std::to_string(m_port) + "/session", capabilities);
    if (created.status != 200 || !created.value.contains("sessionId")) return false;
    m_session = created.value["sessionId"].get<std::string>();
    return true;
}

std::optional<WebDriverSession> WebDriverSession::attach(int inspector_port, const std::string& browser_name,
                                                         int timeout_ms) {
    WebDriverSession session;
    if (!session.launch_driver({}, "127.0.0.1:" + std::to_string(inspector_port))) return std::nullopt;
    // Commands do not wait for the page's load, so a script can watch it load.
    const Json capabilities = {
        {"capabilities", {{"alwaysMatch", {{"browserName", browser_name}, {"pageLoadStrategy", "none"}}}}}};
    const std::string url = "http://127.0.0.1:" + std::to_string(session.m_port) + "/session";
    // The program opens its inspector port a moment after it starts: until then the driver refuses.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // One driver serves all the tries. On timeout the session is destroyed with m_session still
    // empty, so the driver is killed without a DELETE.
    while (std::chrono::steady_clock::now() < deadline) {
        DriverAnswer created = http("POST", url, capabilities);
        if (created.status == 200 && created.value.contains("sessionId")) {
            session.m_session = created.value["sessionId"].get<std::string>();
            return session;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// Setting the source's pid to -1 makes its destructor return at once; otherwise returning a
// session by value would kill the driver just handed over.
WebDriverSession::WebDriverSession(WebDriverSession&& other) noexcept
    : m_driver_pid(other.m_driver_pid), m_port(other.m_port), m_session(std::move(other.m_session)) {
    other.m_driver_pid = -1;
}

// The order matters: DELETE needs a living driver to close the session, the negative pid then
// kills the whole group, and waitpid reaps the driver so that no zombie stays behind.
WebDriverSession::~WebDriverSession() {
    if (m_driver_pid <= 0) return;
    if (!m_session.empty()) request("DELETE", "");
    kill(-m_driver_pid, SIGKILL);
    waitpid(m_driver_pid, nullptr, 0);
}

// WebDriver expects a JSON object as the body of a POST, so a null body is sent as {}.
DriverAnswer WebDriverSession::request(const std::string& method, const std::string& path, const Json& body) {
    std::string url = "http://127.0.0.1:" + std::to_string(m_port) + "/session/" + m_session + path;
    return http(method, url, method == "POST" && body.is_null() ? Json::object() : body);
}

DriverAnswer WebDriverSession::execute(const std::string& script, const Json& args) {
    return request("POST", "/execute/sync", Json{{"script", script}, {"args", args}});
}

// Only the JSON value true ends the wait; 1, a string or a driver error counts as not yet. The
// deadline is checked between polls, so a script with a slow promise can run past it.
bool WebDriverSession::wait_until(const std::string& script, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (execute(script).value == Json(true)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A folder that could not be made shows up as a failed write, so its own error is ignored and the
// flush decides the result.
bool WebDriverSession::save_screenshot(const std::filesystem::path& file) {
    DriverAnswer shot = request("GET", "/screenshot");
    if (shot.status != 200 || !shot.value.is_string()) return false;
    auto png = decode_base64_strict(shot.value.get<std::string>());
    if (!png) return false;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::ofstream out(file, std::ios::binary);
    out << *png;
    return static_cast<bool>(out.flush());
}

std::vector<pid_t> find_processes(const std::string& program, const std::string& env_entry) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        // atoi gives 0 for names such as "self" or "meminfo", so only the numbered process folders
        // pass.
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::string base = std::string("/proc/") + entry->d_name;
        std::string cmdline = read_text(base + "/cmdline");
        if (cmdline.compare(0, program.size(), program) != 0) continue;
        std::string environ = read_text(base + "/environ");
        // Entries in environ end with a NUL. Including it in the search keeps A=1 from matching
        // A=10.
        std::string needle = env_entry + '\0';
        if (environ.find(needle) == std::string::npos && environ.compare(0, needle.size(), needle) != 0)
            continue;
        found.push_back(pid);
    }
    closedir(proc);
    return found;
}

bool process_gone(pid_t pid) {
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    // The state letter follows the name in parentheses, and the name may itself hold a ')'. In "42
    // (a) b) Z 1" the last ')' is the right one, and two places on stands Z, a zombie.
    auto close_paren = stat.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < stat.size() && stat[close_paren + 2] == 'Z';
}

}  // namespace qv::e2e
