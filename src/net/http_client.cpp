/*
 * Sends HTTP requests through libcurl, following redirects itself. HttpClient::send loops over
 * hops: each turn computes the time left, configures the handle, runs the transfer on a multi
 * handle, and then returns the answer or an error, or goes on to a checked redirect target. The
 * callbacks share one Attempt per hop, which collects status, headers and body and records why a
 * transfer was stopped, because libcurl itself reports just a generic code for that. Headers,
 * method and address carry over between hops and are adjusted before the next one. The handle must
 * be reset before each hop is configured.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace qv::net {

namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init has to finish before other libcurl use and may not be thread-safe in every
// build; call_once makes concurrent first senders wait for it.
void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiFree {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A line break inside a field would end it early and let the rest be read as another header.
bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool is_method_token(std::string_view method) {
    if (method.empty()) return false;
    for (char c : method)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

HttpError setup_error(std::string message) {
    return make_http_error(HttpErrorKind::Setup, {std::move(message)});
}

// Where the body of one attempt comes from.
struct BodySource {
    // Borrowed from the request, which must outlive the attempt. When set, the body is in memory
    // and the descriptor is not used.
    const std::string* memory = nullptr;
    std::uint64_t offset = 0;
    // Owned: opened by configure and closed with the attempt, so each hop that sends the body
    // again reads the file from its start.
    int fd = -1;
    std::uint64_t size = 0;
    std::string failure;  // set when reading the file failed

    ~BodySource() {
        if (fd >= 0) ::close(fd);
    }
};

// The state of one attempt (one hop of a redirect chain).
struct Attempt {
    // Keeps references, so the request, the options and the address must stay alive and unchanged
    // until the transfer has ended.
    Attempt(const HttpRequest& request, const HttpClientOptions& options, const std::string& url)
        : request(request), options(options), url(url) {}

    const HttpRequest& request;
    const HttpClientOptions& options;
    const std::string& url;

    long status = 0;
    HttpHeaders headers;
    bool head_complete = false;  // the final response head arrived
    // Set at the end of a redirect head that send is going to follow; the body is then dropped and
    // on_head is not called.
    bool redirect_pending = false;
    // This flag and the next tell transfer_error which callback stop lay behind libcurl's generic
    // write error.
    bool stopped_by_caller = false;
    bool too_large = false;
    Clock::time_point last_activity = Clock::now();
    curl_off_t moved_down = 0;
    curl_off_t moved_up = 0;
    std::string body;
    BodySource source;
};

// libcurl calls this once per header line, the blank closing line included. Returning less than
// the given size makes it fail the transfer, so each ordinary path returns total and only a
// refusal by on_head returns 0.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& attempt = *static_cast<Attempt*>(user);
    const size_t total = size * count;
    attempt.last_activity = Clock::now();
    std::string_view line(data, total);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    if (line.starts_with("HTTP/")) {
        // A new head (an interim 1xx answer or a redirect came before): start over.
        auto space = line.find(' ');
        // The three characters after the first space are the code: "HTTP/1.1 404 Not Found" gives
        // 404. A line with no space gives 0.
        attempt.status = space == std::string_view::npos
                             ? 0
                             : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        attempt.headers = HttpHeaders();
        attempt.redirect_pending = false;
        return total;
    }
    if (line.empty()) {
        // An interim head such as 100 or 103 is not the answer; the real head follows and starts
        // over.
        if (attempt.status >= 100 && attempt.status < 200) return total;
        // A redirect without a Location header has nowhere to lead, so it is handed over as a
        // final answer.
        if (attempt.options.follow_redirects && is_redirect_status(attempt.status) &&
            attempt.headers.has("location")) {
            attempt.redirect_pending = true;
            return total;
        }
        attempt.head_complete = true;
        if (attempt.request.on_head) {
            HttpResponseHead head{attempt.status, attempt.headers, attempt.url};
            if (!attempt.request.on_head(head)) {
                attempt.stopped_by_caller = true;
                return 0;
            }
        }
        return total;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return total;
    attempt.headers.add(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    return total;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& attempt = *static_cast<Attempt*>(user);
    const size_t total = size * count;
    if (attempt.redirect_pending) return total;  // the body of a redirect we are about to follow
    std::string_view chunk(data, total);
    // Streamed bodies are neither kept nor capped: max_body_bytes applies just to the branch
    // below.
    if (attempt.request.on_chunk) {
        if (!attempt.request.on_chunk(chunk)) {
            attempt.stopped_by_caller = true;
            return 0;
        }
        return total;
    }
    const auto cap = attempt.options.max_body_bytes;
    // Checked before appending, so the kept body never exceeds the cap: with a cap of 1000 and 900
    // bytes held, 100 more are accepted and 101 are refused.
    if (cap != 0 && attempt.body.size() + total > cap) {
        attempt.too_large = true;
        return 0;
    }
    attempt.body.append(chunk);
    return total;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    auto& source = static_cast<Attempt*>(user)->source;
    const size_t room = size * count;
    if (source.memory != nullptr) {
        size_t n = std::min<std::uint64_t>(room, source.memory->size() - source.offset);
        std::memcpy(buffer, source.memory->data() + source.offset, n);
        source.offset += n;
        return n;
    }
    if (source.fd < 0) return 0;
    for (;;) {
        ssize_t n = ::read(source.fd, buffer, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            source.failure = std::strerror(errno);
            return CURL_READFUNC_ABORT;
        }
        source.offset += std::uint64_t(n);
        if (n == 0 && source.offset < source.size) {
            // The file shrank while it was being sent: the declared length can no longer be met.
            source.failure = "the file became shorter while it was being sent";
            return CURL_READFUNC_ABORT;
        }
        return size_t(n);
    }
}

// libcurl also calls this while nothing moves, so the time is renewed only when a byte count
// changed. Without that test a stalled transfer would look active for ever.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& attempt = *static_cast<Attempt*>(user);
    if (down != attempt.moved_down || up != attempt.moved_up) {
        attempt.moved_down = down;
        attempt.moved_up = up;
        attempt.last_activity = Clock::now();
    }
    return 0;
}

// libcurl rewinds the body through this when it has to send it again, for example after a reused
// connection turned out to be closed. The offset is moved along with the file position, since
// on_read compares it with the declared size.
int on_seek(void* user, curl_off_t offset, int origin) {
    auto& source = static_cast<Attempt*>(user)->source;
    if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
    if (source.memory != nullptr) {
        if (std::uint64_t(offset) > source.memory->size()) return CURL_SEEKFUNC_FAIL;
        source.offset = std::uint64_t(offset);
        return CURL_SEEKFUNC_OK;
    }
    if (source.fd < 0 || ::lseek(source.fd, offset, SEEK_SET) < 0) return CURL_SEEKFUNC_FAIL;
    source.offset = std::uint64_t(offset);
    return CURL_SEEKFUNC_OK;
}

// Codes not listed are split by whether the final head had arrived: a lost connection is Send
// before it and Receive after it.
HttpErrorKind kind_of(CURLcode code, bool response_started) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpErrorKind::Timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpErrorKind::Connect;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return HttpErrorKind::Tls;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_FAILED_INIT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_UNKNOWN_OPTION:
            return HttpErrorKind::Setup;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpErrorKind::Redirect;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpErrorKind::Cancelled;
        default:
            return response_started ? HttpErrorKind::Receive : HttpErrorKind::Send;
    }
}

// An error of this attempt, carrying the final head's status when one had arrived.
HttpError attempt_error(const Attempt& attempt, HttpErrorKind kind, std::vector<std::string> chain) {
    return make_http_error(kind, std::move(chain), attempt.head_complete, attempt.status);
}

HttpError transfer_error(const Attempt& attempt, CURLcode code, const char* detail) {
    // Our own reasons come before libcurl's code. A callback that returned 0 shows up as a write
    // error, and CURL_READFUNC_ABORT as an abort by callback, which kind_of would report as
    // Cancelled instead of BodySource.
    if (attempt.stopped_by_caller)
        return attempt_error(attempt, HttpErrorKind::Cancelled, {"request stopped by the caller"});
    if (attempt.too_large)
        return attempt_error(
            attempt, HttpErrorKind::TooLarge,
            {"response body larger than " + std::to_string(attempt.options.max_body_bytes) + " bytes"});
    if (!attempt.source.failure.empty())
        return attempt_error(attempt, HttpErrorKind::BodySource,
                             {"request body could not be read", attempt.source.failure});
    std::vector<std::string> chain{curl_easy_strerror(code)};
    if (detail != nullptr && *detail != '\0' && chain.front() != detail) chain.emplace_back(trim(detail));
    return attempt_error(attempt, kind_of(code, attempt.head_complete), std::move(chain));
}

// Opens the socket curl asked for, unless the client's connect check refuses the address.
curl_socket_t open_checked_socket(void* user, curlsocktype, struct curl_sockaddr* address) {
    // The check sees the address after name resolution, so a name that resolves to a refused
    // address is stopped here. CURL_SOCKET_BAD makes libcurl give up on that address before a
    // connection is attempted.
    const auto& attempt = *static_cast<const Attempt*>(user);
    if (attempt.options.allow_connect && !attempt.options.allow_connect(&address->addr))
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

const char* env_path(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

// What configure needs for one hop. The pointers refer to locals of send and are set again on each
// turn.
struct AttemptPlan {
    std::string method;
    const std::string* url;
    const HttpHeaders* headers;
    bool send_body;
    HttpTimeouts timeouts;
    std::chrono::milliseconds remaining;  // zero: no total limit
};

// Sets every option of one attempt on a freshly reset handle; the list must outlive the transfer.
std::optional<HttpError> configure(CURL* easy, Attempt& attempt, const AttemptPlan& plan, char* error_buffer,
                                   std::unique_ptr<curl_slist, ListFree>& header_list) {
    curl_easy_setopt(easy, CURLOPT_URL, plan.url->c_str());
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, so every target can be checked
    // Without this a proxy's answer to CONNECT would reach on_header and be taken for the server's
    // head.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &attempt);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &attempt);
    if (attempt.options.allow_connect) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &attempt);
    }
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl does not read these itself; the system directory stays trusted beside SSL_CERT_FILE.
    if (const char* file = env_path("SSL_CERT_FILE")) curl_easy_setopt(easy, CURLOPT_CAINFO, file);
    if (const char* dir = env_path("SSL_CERT_DIR")) curl_easy_setopt(easy, CURLOPT_CAPATH, dir);

    // The connect limit is cut to the time left: 30 s with 10 s remaining becomes 10 s, and with
    // no connect limit the remaining time is used. A zero remaining means no total limit and
    // leaves it as it is.
    auto connect = plan.timeouts.connect;
    if (plan.remaining.count() > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(plan.remaining.count()));
        if (connect.count() <= 0 || connect > plan.remaining) connect = plan.remaining;
    }
    if (connect.count() > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(connect.count()));
    // Inactivity is watched by `perform`: libcurl's own low-speed check averages over several seconds.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &attempt);
    if (!attempt.options.user_agent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, attempt.options.user_agent.c_str());

    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) {
        // On failure curl_slist_append returns null and leaves the old list intact; keeping the
        // old pointer lets it still be freed.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown != nullptr) list = grown;
        return grown != nullptr;
    };
    bool ok = true;
    for (const auto& [name, value] : plan.headers->fields()) {
        if (name.empty() || has_line_break(name) || has_line_break(value) ||
            name.find(':') != std::string::npos) {
            header_list.reset(list);
            return setup_error("invalid header field " + std::string(trim(name.substr(0, 64))));
        }
        // libcurl drops a header written "Name:" and sends an empty one written "Name;".
        ok = ok && append(value.empty() ? name + ";" : name + ": " + value);
    }

    const std::string& method = plan.method;
    // POST, PUT and PATCH send a body even when it is empty, so a length of 0 is declared. Another
    // method, DELETE for instance, has one when the request brings it. After a redirect turned
    // into GET, send_body rules it out whatever the request holds.
    const bool has_body = plan.send_body && (attempt.request.body_file || !attempt.request.body.empty() ||
                                             method == "POST" || method == "PUT" || method == "PATCH");
    if (has_body) {
        if (!plan.headers->has("content-type")) ok = ok && append("Content-Type:");  // no form default
        auto& source = attempt.source;
        if (attempt.request.body_file) {
            source.fd = ::open(attempt.request.body_file->c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            if (source.fd < 0 || ::fstat(source.fd, &info) != 0) {
                // Copied first, because freeing the list could change errno. The descriptor, if it
                // was opened, is closed by BodySource.
                std::string cause = std::strerror(errno);
                header_list.reset(list);
                return make_http_error(HttpErrorKind::BodySource, {"request body could not be read", cause});
            }
            if (!S_ISREG(info.st_mode)) {
                header_list.reset(list);
                return make_http_error(HttpErrorKind::BodySource,
                                       {"request body could not be read", "not a regular file"});
            }
            source.size = std::uint64_t(info.st_size);
        } else {
            source.memory = &attempt.request.body;
            source.size = attempt.request.body.size();
        }
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, on_read);
        curl_easy_setopt(easy, CURLOPT_READDATA, &attempt);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, on_seek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &attempt);
        // UPLOAD makes libcurl send PUT. Other methods go through POST with an explicit size and
        // no data pointer, which makes it call on_read; PATCH and the like then replace just the
        // method name.
        if (method == "PUT") {
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(source.size));
        } else {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(source.size));
            if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (method == "HEAD") {
        // NOBODY also tells libcurl not to wait for a body, which a HEAD answer never has even if
        // it declares a length.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (method != "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // Ownership goes to the caller's pointer because libcurl does not copy the list; the raw
    // pointer stays valid for the option below.
    header_list.reset(list);
    if (!ok) return setup_error("out of memory while building the request");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    return std::nullopt;
}

std::string describe_duration(std::chrono::milliseconds duration) {
    auto ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Runs one attempt to its end on a private multi handle, so a stop request wakes it at once.
std::optional<HttpError> perform(CURLM* multi, CURL* easy, Attempt& attempt, const char* error_buffer,
                                 std::chrono::milliseconds inactivity) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return setup_error("could not start the transfer");
    bool cancelled = false;
    bool idle = false;
    attempt.last_activity = Clock::now();
    {
        // curl_multi_wakeup may be called from another thread and ends the poll below early. The
        // block ends the registration before the handle is used further: the destructor of
        // stop_callback waits for a callback that is running in another thread.
        std::stop_callback wake(attempt.request.stop, [multi] { curl_multi_wakeup(multi); });
        int running = 1;
        for (;;) {
            CURLMcode status = curl_multi_perform(multi, &running);
            if (status != CURLM_OK) {
                curl_multi_remove_handle(multi, easy);
                return setup_error(curl_multi_strerror(status));
            }
            // Completion is tested before the stop request, so an answer that has fully arrived is
            // not reported as cancelled.
            if (running == 0) break;
            if (attempt.request.stop.stop_requested()) {
                cancelled = true;
                break;
            }
            int wait_ms = 1000;
            if (inactivity.count() > 0) {
                auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                                   attempt.last_activity);
                if (quiet >= inactivity) {
                    idle = true;
                    break;
                }
                // Sleeps until the idle limit would be reached, within 1 to 250 ms: with a 30 s
                // limit and 29.9 s of silence it waits 100 ms, after 5 s of silence 250 ms. The
                // lower bound avoids polling with no wait.
                wait_ms = int(std::clamp<long long>((inactivity - quiet).count(), 1, 250));
            }
            curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
        }
    }
    CURLcode code = CURLE_OK;
    if (!cancelled && !idle) {
        int left = 0;
        // Stands until the finished message for this handle is found; if none came, the result is
        // a setup error rather than a success.
        code = CURLE_FAILED_INIT;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) code = message->data.result;
    }
    // Detached before returning, because send resets the handle and adds it again for the next
    // hop.
    curl_multi_remove_handle(multi, easy);
    if (cancelled) return attempt_error(attempt, HttpErrorKind::Cancelled, {"request cancelled"});
    if (idle)
        return attempt_error(attempt, HttpErrorKind::Timeout,
                             {"Timeout was reached", "no data moved for " + describe_duration(inactivity)});
    if (code != CURLE_OK) return transfer_error(attempt, code, error_buffer);
    return std::nullopt;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

}  // namespace

bool same_header_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

void HttpHeaders::set(std::string_view name, std::string value) {
    remove(name);
    add(std::string(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(m_fields, [&](const auto& field) { return same_header_name(field.first, name); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
    for (const auto& [key, value] : m_fields)
        if (same_header_name(key, name)) return value;
    return std::nullopt;
}

// The status is kept only with response_started, so a non-zero status means that a response had
// begun. The chain runs from general to specific and is joined for the text: "Timeout was reached
// → no data moved for 30 s".
HttpError make_http_error(HttpErrorKind kind, std::vector<std::string> chain, bool response_started,
                          long status) {
    HttpError error;
    error.kind = kind;
    error.response_started = response_started;
    error.status = response_started ? status : 0;
    for (size_t i = 0; i < chain.size(); ++i) error.text += (i == 0 ? "" : " → ") + chain[i];
    error.chain = std::move(chain);
    return error;
}

std::string_view http_error_suffix(const HttpError& error) {
    if (error.is_timeout()) return " (timeout)";
    if (error.is_connect()) return " (connect)";
    if (error.kind == HttpErrorKind::Send) return " (request)";
    return "";
}

Result<Json> HttpResponse::json() const {
    try {
        return Json::parse(body);
    } catch (const Json::exception& failure) {
        std::string_view text = failure.what();
        // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
        if (text.starts_with("[")) {
            auto end = text.find("] ");
            if (end != std::string_view::npos) text.remove_prefix(end + 2);
        }
        return error(std::string(text));
    }
}

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

HttpRequest HttpRequest::json(std::string method, std::string url, const Json& body) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.body = dump_compact(body);
    request.headers.set("Content-Type", "application/json");
    return request;
}

HttpResult<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    ensure_curl_initialised();
    // Timeouts given with the request replace the client's as a whole, not field by field.
    const HttpTimeouts timeouts = request.timeouts.value_or(m_options.timeouts);
    const auto start = Clock::now();

    AttemptPlan plan{upper(request.method), nullptr, nullptr, true, timeouts, {}};
    if (!is_method_token(plan.method)) return setup_error("invalid method");
    std::string url = request.url;
    HttpHeaders headers = request.headers;
    auto origin = url_origin(url);
    if (!origin || (origin->scheme != "http" && origin->scheme != "https"))
        return setup_error("unsupported address (only http and https are used)");

    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
    if (!easy || !multi) return setup_error("could not create an HTTP handle");

    for (int redirects = 0;; ++redirects) {
        if (request.stop.stop_requested())
            return make_http_error(HttpErrorKind::Cancelled, {"request cancelled"});
        plan.url = &url;
        plan.headers = &headers;
        plan.remaining = std::chrono::milliseconds(0);
        if (timeouts.total.count() > 0) {
            // With a total of 25 s and 10 s already spent, the next hop gets 15 s. Zero or less is
            // an error here and must not reach configure, where zero stands for no limit.
            auto left =
                timeouts.total - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            if (left.count() <= 0)
                return make_http_error(HttpErrorKind::Timeout,
                                       {"Timeout was reached", "the request's time limit ran out"});
            plan.remaining = left;
        }

        // The handle still points at the previous hop's attempt, error buffer and header list,
        // which no longer exist; the reset drops those along with options such as POST or NOBODY.
        // Open connections survive it.
        curl_easy_reset(easy.get());
        Attempt attempt{request, m_options, url};
        char error_buffer[CURL_ERROR_SIZE] = {0};
        std::unique_ptr<curl_slist, ListFree> header_list;
        if (auto failed = configure(easy.get(), attempt, plan, error_buffer, header_list))
            return std::move(*failed);
        if (auto failed = perform(multi.get(), easy.get(), attempt, error_buffer, timeouts.inactivity))
            return std::move(*failed);

        if (!attempt.redirect_pending)
            return HttpResponse{attempt.status, std::move(attempt.headers), std::move(attempt.body), url};

        // With a limit of 5, five redirects are followed and the sixth fails.
        if (redirects >= m_options.max_redirects)
            return make_http_error(HttpErrorKind::Redirect, {"too many redirects (more than " +
                                                             std::to_string(m_options.max_redirects) + ")"});
        char* target_text = nullptr;
        // libcurl resolves a relative Location against the current address. The text belongs to
        // the handle, so it is copied before the next reset.
        curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &target_text);
        std::string target = target_text != nullptr ? target_text : "";
        auto next = url_origin(target);
        if (!next || (next->scheme != "http" && next->scheme != "https"))
            return make_http_error(HttpErrorKind::Redirect, {"redirect to an unusable address"});
        // Both checks have to agree when both are set, and they see the absolute target before
        // anything is sent to it.
        if ((m_options.allow_redirect && !m_options.allow_redirect(target)) ||
            (request.allow_redirect && !request.allow_redirect(target)))
            return make_http_error(HttpErrorKind::Redirect,
                                   {"redirect to " + next->scheme + "://" + next->host + " refused"});

        const long status = attempt.status;
        // A 303 turns everything but HEAD into GET, while 301 and 302 do so for POST alone; 307
        // and 308 keep method and body. The headers that describe the dropped body go with it.
        if (status == 303 ? plan.method != "HEAD"
                          : ((status == 301 || status == 302) && plan.method == "POST")) {
            plan.method = "GET";
            plan.send_body = false;
            headers.remove("content-type");
            headers.remove("content-length");
        }
        // Credentials are meant for the origin that was asked, not for wherever it points.
        if (!(*next == *origin)) {
            // Removed from the working copy for good: a chain that leaves the origin and comes
            // back does not get them again.
            headers.remove("authorization");
            headers.remove("proxy-authorization");
            headers.remove("cookie");
        }
        origin = next;
        url = std::move(target);
    }
}

// No flags are passed when parsing, so a text without a scheme, or with one libcurl does not
// support, gives nothing.
std::optional<UrlOrigin> url_origin(std::string_view url) {
    std::unique_ptr<CURLU, UrlFree> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK || text == nullptr)
            return std::nullopt;
        std::string out = text;
        curl_free(text);
        return out;
    };
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    // An address that writes port 443 for https and one that leaves it out get the same origin.
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || host->empty()) return std::nullopt;
    std::string bare = lower(*host);
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    return UrlOrigin{lower(*scheme), bare, port ? std::atoi(port->c_str()) : 0};
}

// The returned check owns its copy of the list and compares whole host names: a listed host does
// not admit its subdomains, and an empty list refuses everything. An unreadable target is refused
// as well, and plain http passes just with allow_http.
RedirectCheck allow_hosts(std::vector<std::string> hosts, bool allow_http) {
    for (auto& host : hosts) host = lower(host);
    return [hosts = std::move(hosts), allow_http](const std::string& target) {
        auto origin = url_origin(target);
        if (!origin) return false;
        if (origin->scheme != "https" && !(allow_http && origin->scheme == "http")) return false;
        for (const auto& host : hosts)
            if (host == origin->host) return true;
        return false;
    };
}

}  // namespace qv::net
