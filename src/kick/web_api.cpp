/*
 * Runs curl as a child process and returns what it prints, as JSON or as text. Both getters take
 * the same path: the address is vetted and rewritten, the program is looked up and run with its
 * standard output collected, and the exit status is judged before the bytes are used. A curl that
 * could not be run and a curl that ended in failure give different error texts. Nothing is kept
 * between calls, so the search path is read again for each request.
 */
#include "kick/web_api.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "net/browser_client.h"
#include "net/url_text.h"
#include "process/spawn.h"

namespace qv::kick {

namespace {

constexpr std::string_view kRefused = "A Kick recusou a consulta";
constexpr std::size_t kRefusalBodyBytes = 120;

// curl is the one program taken from the search path rather than the tools folder.
Result<std::filesystem::path> find_curl() {
    // An unset or empty PATH skips the loop and ends in the system's text for ENOENT.
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        // With "/usr/bin:bin:/opt/bin" the second entry is skipped and the first directory holding
        // an executable regular file named curl wins. When no colon is left, colon is npos and
        // substr takes the whole rest.
        std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty() || dir.front() != '/') continue;  // relative entries would depend on our cwd
        std::filesystem::path candidate = std::filesystem::path(dir) / "curl";
        std::error_code ignored;
        // The error_code overload makes a directory that cannot be examined count as no match
        // instead of throwing.
        if (std::filesystem::is_regular_file(candidate, ignored) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return error(std::strerror(ENOENT));
}

// The normalised address when it is https on a Kick host. curl would expand "[a-b]" and "{a,b}" in it
// into several requests, so those characters go percent-encoded.
Result<std::string> curl_address(std::string_view url, const KickHosts& hosts) {
    auto address = parse_absolute_address(url);
    if (!address || address->scheme != "https" || !address->normalized.starts_with("https://") ||
        !(is_kick_web_host(address->host, hosts) || is_kick_media_host(address->host, hosts.media_domain)))
        return error("Endereço fora da Kick");
    std::string out;
    out.reserve(address->normalized.size());
    // A path ending in "/a[1-3]" leaves as "/a%5B1-3%5D", which is one request instead of three.
    for (char c : address->normalized) {
        switch (c) {
            case '[':
                out += "%5B";
                break;
            case ']':
                out += "%5D";
                break;
            case '{':
                out += "%7B";
                break;
            case '}':
                out += "%7D";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct CurlRun {
    process::ChildExit exit;
    std::string output;
};

Result<CurlRun> run_curl(const std::string& address, bool want_json) {
    auto curl = TRY(find_curl());
    // With --fail-with-body curl exits with a failure on a status of 400 or above but still prints
    // the body, which kick_get_json quotes in its error. --max-time limits the whole transfer to
    // 25 seconds.
    std::vector<std::string> args = {"-s",         "--fail-with-body",
                                     "--max-time", "25",
                                     "-H",         "User-Agent: " + std::string(net::kBrowserUserAgent)};
    if (want_json) {
        args.emplace_back("-H");
        args.emplace_back("Accept: application/json");
    }
    args.push_back(address);

    CurlRun run;
    process::SpawnOptions options{.program = curl, .args = std::move(args)};
    // The sink appends to run by reference, so run has to stay in place until run_child has
    // returned.
    options.stdout_sink =
        process::OutputSink::bytes([&run](std::string_view bytes) { run.output.append(bytes); });
    auto ended = process::run_child(std::move(options));
    if (!ended) return std::move(ended).error();
    run.exit = *ended;
    return run;
}

}  // namespace

Result<Json> kick_get_json(std::string_view url, const KickHosts& hosts) {
    auto address = TRY(curl_address(url, hosts));
    auto run = run_curl(address, true);
    if (!run) return error("Não foi possível falar com a Kick (curl indisponível): " + run.error_text());
    if (!run->exit.success()) {
        // The output becomes valid UTF-8 before it is trimmed and cut, since a refusal may carry
        // any bytes. A blank body leaves only the fixed text.
        std::string body = trim_white_space(utf8_lossy(run->output));
        if (body.empty()) return error(std::string(kRefused));
        return error(std::string(kRefused) + ": " + std::string(utf8_prefix(body, kRefusalBodyBytes)));
    }
    auto document = parse_json(run->output);
    if (!document) return error("Resposta inesperada da Kick: " + document.error_text());
    return std::move(document).value();
}

Result<std::string> kick_get_text(std::string_view url, const KickHosts& hosts) {
    auto address = TRY(curl_address(url, hosts));
    auto run = run_curl(address, false);
    if (!run) return error("Não foi possível falar com a Kick: " + run.error_text());
    if (!run->exit.success()) return error(std::string(kRefused));
    return utf8_lossy(run->output);
}

std::string kick_channel_api_url(std::string_view channel, const KickHosts& hosts) {
    return hosts.web_base + "/api/v2/channels/" + net::percent_encode(channel);
}

}  // namespace qv::kick
