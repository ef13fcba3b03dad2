#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (plain or TLS) that stands in for an outside service in tests.
// Tests register answers per method and path, and read back every request it received.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_tls.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace qv::testing {

using StubHeaders = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string target;  // as written on the request line
    std::string path;    // the target without its query
    std::string query;   // after "?", empty when none
    StubHeaders headers;
    std::string body;  // exactly the bytes received (chunked framing removed)

    std::optional<std::string> header(std::string_view name) const;  // first of that name, any case
};

struct StubBodyPart {
    std::string bytes;
    std::chrono::milliseconds delay{0};  // waited before this part is sent
};

struct StubResponse {
    int status = 200;
    StubHeaders headers;
    std::string body;
    // When not empty, sent instead of `body`, part by part.
    std::vector<StubBodyPart> parts;
    bool chunked = false;                       // frame the body with chunked encoding
    std::optional<std::size_t> content_length;  // announce this length instead of the real one
    // After the body, keep the connection open and silent this long (or until the server stops).
    std::chrono::milliseconds stall{0};
    bool hang_up = false;  // close the connection without answering at all

    static StubResponse text(int status, std::string body, std::string content_type = "text/plain");
    static StubResponse json(int status, std::string body) {
        return text(status, std::move(body), "application/json");
    }
    static StubResponse redirect(int status, std::string location);
};

using StubHandler = std::function<StubResponse(const RecordedRequest&)>;

class StubServer {
  public:
    StubServer();                                      // plain HTTP
    explicit StubServer(const TlsIdentity& identity);  // HTTPS with this certificate
    // HTTPS on a given port, e.g. to come back where a stopped stand-in was.
    StubServer(const TlsIdentity& identity, int port);
    ~StubServer();
    StubServer(const StubServer&) = delete;
    StubServer& operator=(const StubServer&) = delete;

    // Answers for an exact method and path (the query is not part of the match); later calls replace
    // earlier ones. Unmatched requests get 404.
    void on(std::string method, std::string path, StubHandler handler);
    void on(std::string method, std::string path, StubResponse response);

    int port() const { return m_port; }
    std::string base_url() const;                  // "https://127.0.0.1:PORT" (or http)
    std::string url(std::string_view path) const;  // base_url() + path

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    std::size_t connection_count() const;  // TCP connections accepted, handshakes that failed included
    std::size_t failed_handshakes() const;

  private:
    void start(int port = 0);
    void accept_loop();
    void serve(int fd);
    bool pause(std::chrono::milliseconds duration);  // false when the server stopped meanwhile

    std::shared_ptr<SSL_CTX> m_tls;
    int m_listen_fd = -1;
    int m_wake_pipe[2] = {-1, -1};
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopped_cv;
    bool m_stopping = false;
    std::map<std::string, StubHandler> m_handlers;
    std::vector<RecordedRequest> m_requests;
    std::set<int> m_open_fds;
    std::size_t m_connections = 0;
    std::size_t m_failed_handshakes = 0;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

}  // namespace qv::testing
