#pragma once
// The HTTP client every outside-service module uses (libcurl underneath). Servers are verified against
// the system store; SSL_CERT_FILE / SSL_CERT_DIR, when set, are honoured as OpenSSL tools honour them.
// No request can hang: each has a total limit, a connect limit and an inactivity limit. Failures are
// values (`HttpError`) that tell a time-out from a connection, TLS or transfer failure, so callers can
// word their own texts.
//
//     net::HttpClient client({.user_agent = "Quorvanto/1.31.2 (linux)",
//                             .timeouts = {.total = std::chrono::seconds(15)}});
//     auto request = net::HttpRequest::json("POST", base + "/api/me/support", body);
//     request.headers.set("Authorization", "Bearer " + token);
//     request.allow_redirect = net::allow_hosts({"account.quorvanto.com"});
//     auto answer = client.send(request);
//     if (!answer) return error(answer.error().is_timeout() ? "… (tempo esgotado)" : "…");
//     if (!answer->ok()) ...;                       // status, headers, body, url
//     auto parsed = answer->json();
//
// Streaming: set on_head (status and headers first) and on_chunk (each piece of the body, which is then
// not kept); either returns false to stop, and `stop` cancels at once. body_file streams an upload from
// disk. Redirects (at most max_redirects) are followed here, each target passing allow_redirect first;
// Authorization, Proxy-Authorization and Cookie are dropped when a redirect changes the origin.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/result.h"

struct sockaddr;

namespace qv::net {

// Header fields in the order they were sent or received; names compare without regard to case.
class HttpHeaders {
  public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields) : m_fields(fields) {}

    void add(std::string name, std::string value) {
        m_fields.emplace_back(std::move(name), std::move(value));
    }
    // Replaces every field of that name with one field.
    void set(std::string_view name, std::string value);
    void remove(std::string_view name);
    // The first field of that name.
    std::optional<std::string> get(std::string_view name) const;
    bool has(std::string_view name) const { return get(name).has_value(); }

    const std::vector<std::pair<std::string, std::string>>& fields() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }

  private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

bool same_header_name(std::string_view a, std::string_view b);

enum class HttpErrorKind {
    Setup,       // the request could not be built (bad address, unsupported scheme, library failure)
    Timeout,     // the total, connect or inactivity limit ran out
    Connect,     // name resolution or the TCP connection failed
    Tls,         // the TLS handshake failed or the server's certificate was refused
    Send,        // the connection broke before a response head arrived
    Receive,     // the connection broke while the response body was coming in
    Redirect,    // too many redirects, a refused target or a scheme other than http(s)
    BodySource,  // the local file or reader feeding the request body failed
    TooLarge,    // the response body exceeded the caller's cap
    Cancelled,   // the stop token fired or a callback asked to stop
};

// A failed request. `text` (from UserError) is the whole description: the chain joined by " → ".
struct HttpError : UserError {
    HttpErrorKind kind = HttpErrorKind::Setup;
    std::vector<std::string> chain;  // the error's own message, then each underlying cause
    bool response_started = false;   // the final response head had arrived: the body failed
    long status = 0;                 // that head's status, when it had arrived

    bool is_timeout() const { return kind == HttpErrorKind::Timeout; }
    // Connection-level failures; a refused certificate counts as one.
    bool is_connect() const { return kind == HttpErrorKind::Connect || kind == HttpErrorKind::Tls; }
    bool is_tls() const { return kind == HttpErrorKind::Tls; }
};

HttpError make_http_error(HttpErrorKind kind, std::vector<std::string> chain, bool response_started = false,
                          long status = 0);

// " (timeout)" for a time-out, " (connect)" for a connection or TLS failure, " (request)" for a failure
// while sending, else empty: the suffix callers append to their own texts.
std::string_view http_error_suffix(const HttpError& error);

template <class T>
class [[nodiscard]] HttpResult {
  public:
    HttpResult(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    HttpResult(HttpError error) : m_data(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return m_data.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(m_data); }
    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // An HttpError is a UserError, so TRY passes it on into any Result<U>.
    const HttpError& error() const& { return std::get<1>(m_data); }
    HttpError error() && { return std::get<1>(std::move(m_data)); }
    const std::string& error_text() const { return error().text; }

  private:
    std::variant<T, HttpError> m_data;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;
    std::string body;  // empty when the body was streamed to `on_chunk`
    std::string url;   // the address that answered, after redirects

    bool ok() const { return status >= 200 && status <= 299; }
    std::optional<std::string> header(std::string_view name) const { return headers.get(name); }
    // Parses the body as JSON; the parser's message on failure.
    Result<Json> json() const;
};

// The status and headers of the final response, before its body.
struct HttpResponseHead {
    long status = 0;
    const HttpHeaders& headers;
    const std::string& url;
};

// Return false to stop the transfer (the request then fails with Cancelled).
using ChunkSink = std::function<bool(std::string_view chunk)>;
using HeadSink = std::function<bool(const HttpResponseHead& head)>;
// Called with each absolute redirect target before it is followed; false refuses it.
using RedirectCheck = std::function<bool(const std::string& target)>;
// Called with each address about to be dialled (after name resolution, for every connection of the
// request and its redirects); false refuses it and the request fails as a Connect error.
using ConnectCheck = std::function<bool(const ::sockaddr* address)>;

struct HttpTimeouts {
    // The whole request, redirects and bodies included; zero means no total limit (the inactivity
    // limit still applies).
    std::chrono::milliseconds total{std::chrono::seconds(30)};
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    // Fails when no byte moved either way for this long (waiting for the answer included); zero turns
    // it off.
    std::chrono::milliseconds inactivity{std::chrono::seconds(20)};
};

struct HttpRequest {
    std::string method = "GET";
    std::string url{};
    HttpHeaders headers{};
    std::string body{};                                // sent as given, unless body_file is set
    std::optional<std::filesystem::path> body_file{};  // streamed from disk while the request goes out

    std::optional<HttpTimeouts> timeouts{};  // the client's when absent
    HeadSink on_head{};                      // sees the final response's status and headers first
    ChunkSink on_chunk{};                    // when set, the body goes here chunk by chunk and is not kept
    RedirectCheck allow_redirect{};          // in addition to the client's own check
    std::stop_token stop{};                  // cancels the transfer promptly

    static HttpRequest get(std::string url);
    // A compact JSON body with the content type application/json.
    static HttpRequest json(std::string method, std::string url, const Json& body);
};

struct HttpClientOptions {
    std::string user_agent{};  // none is sent when empty
    HttpTimeouts timeouts{};
    bool follow_redirects = true;
    int max_redirects = 10;
    RedirectCheck allow_redirect{};    // applied to every request of this client
    ConnectCheck allow_connect{};      // none: every address may be dialled
    std::uint64_t max_body_bytes = 0;  // cap on a kept (not streamed) body; zero means none
};

class HttpClient {
  public:
    HttpClient() = default;
    explicit HttpClient(HttpClientOptions options) : m_options(std::move(options)) {}

    // Blocks the calling thread until the request ends; safe to call from several threads at once.
    HttpResult<HttpResponse> send(const HttpRequest& request) const;

    const HttpClientOptions& options() const { return m_options; }

  private:
    HttpClientOptions m_options;
};

// The parts of an absolute http(s) address that decide where it goes.
struct UrlOrigin {
    std::string scheme;  // lower case
    std::string host;    // lower case, without brackets
    int port = 0;        // the scheme's default when none is written
    bool operator==(const UrlOrigin&) const = default;
};
std::optional<UrlOrigin> url_origin(std::string_view url);

// A redirect check that lets through only https addresses (or http ones when `allow_http`) on these hosts.
RedirectCheck allow_hosts(std::vector<std::string> hosts, bool allow_http = false);

}  // namespace qv::net
