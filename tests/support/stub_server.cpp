/*
 * Answers HTTP/1.1 requests on the loopback address, in plain text or over TLS, with answers that
 * a test registers by method and path. One thread accepts connections and starts a worker for
 * each; the worker reads a single request, records it, asks the handler, writes the answer and
 * closes. Handlers, records, counters, open sockets and the stop flag are shared between these
 * threads and the test under m_mutex. Destruction first wakes whatever is blocked, then joins the
 * acceptor, then the workers, and closes the listening socket and the pipe last.
 */
#include "support/stub_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::testing {

namespace {

// Aborts the whole test binary, as it is called where the server cannot be set up.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "stub server: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

// Changes ASCII letters only, so header matching does not depend on the locale.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The first match wins when a header occurs more than once.
std::optional<std::string> find_header(const StubHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return value;
    return std::nullopt;
}

// The result is a view into the caller's text and lives only as long as that text.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Codes not listed get the neutral word "Status"; the number on the status line is still the real
// one.
const char* reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// One accepted connection, plain or TLS, with a read buffer.
class Connection {
  public:
    // Borrows both handles: serve() frees and closes them, after the last use of this object. A
    // null `ssl` selects plain socket calls.
    Connection(int fd, SSL* ssl) : m_fd(fd), m_ssl(ssl) {}

    // One call may take only part of the data, so it loops until all is sent. False means the
    // client is gone, the send timed out or TLS failed.
    bool write_all(std::string_view data) {
        while (!data.empty()) {
            long n = m_ssl != nullptr ? SSL_write(m_ssl, data.data(), int(data.size()))
                                      : ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(size_t(n));
        }
        return true;
    }

    // Reads until `delimiter` is buffered; answers the text before it and drops it from the buffer.
    std::optional<std::string> read_until(std::string_view delimiter, size_t limit) {
        // Bytes after the delimiter stay buffered, so the start of a body that arrived together
        // with the head is not lost to read_exactly(). The limit is checked only before reading
        // more, so a delimiter already buffered is found whatever the size.
        for (;;) {
            auto at = m_buffer.find(delimiter);
            if (at != std::string::npos) {
                std::string out = m_buffer.substr(0, at);
                m_buffer.erase(0, at + delimiter.size());
                return out;
            }
            if (m_buffer.size() > limit || !fill()) return std::nullopt;
        }
    }

    // Uses up buffered bytes before it touches the socket; a count of 0 answers an empty string
    // without reading.
    std::optional<std::string> read_exactly(size_t count) {
        while (m_buffer.size() < count)
            if (!fill()) return std::nullopt;
        std::string out = m_buffer.substr(0, count);
        m_buffer.erase(0, count);
        return out;
    }

  private:
    // Blocks until some bytes arrive. A closed connection, an error and the receive time-out set
    // in accept_loop() all give false.
    bool fill() {
        char chunk[16384];
        long n =
            m_ssl != nullptr ? SSL_read(m_ssl, chunk, sizeof chunk) : ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        m_buffer.append(chunk, size_t(n));
        return true;
    }

    int m_fd;
    SSL* m_ssl;
    std::string m_buffer;
};

// Parses the request line and headers, then reads the body by its framing. Nothing is answered
// when the connection ends early, the head has no end within about 1 MiB or the request line lacks
// its two spaces.
std::optional<RecordedRequest> read_request(Connection& connection) {
    auto head = connection.read_until("\r\n\r\n", 1 << 20);
    if (!head) return std::nullopt;
    RecordedRequest request;
    std::string_view rest(*head);
    auto line_end = rest.find("\r\n");
    std::string_view request_line = rest.substr(0, line_end);
    rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 2);
    auto first_space = request_line.find(' ');
    // Without a first space this searches from npos + 1, which is 0, finds nothing either, and the
    // check below rejects the line.
    auto second_space = request_line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
    request.method = request_line.substr(0, first_space);
    // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4, "/a?b=1"; it then splits into path "/a" and query "b=1".
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    auto question = request.target.find('?');
    // Without a '?' the position is npos and the whole target becomes the path.
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    while (!rest.empty()) {
        auto end = rest.find("\r\n");
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                     std::string(trim(line.substr(colon + 1))));
    }
    // A client that sends this header may hold its body back until it sees the interim answer, so
    // that has to go out before the body is read.
    if (auto expect = request.header("expect"); expect && same_name(*expect, "100-continue"))
        if (!connection.write_all("HTTP/1.1 100 Continue\r\n\r\n")) return std::nullopt;

    // Chunked framing is tried first and wins over a Content-Length; with neither header the body
    // stays empty.
    if (auto encoding = request.header("transfer-encoding"); encoding && same_name(*encoding, "chunked")) {
        for (;;) {
            auto size_line = connection.read_until("\r\n", 1024);
            if (!size_line) return std::nullopt;
            // The size is hexadecimal and parsing stops at the first other character, so "1a;x"
            // gives 26 and the extension is ignored.
            size_t size = std::strtoul(size_line->c_str(), nullptr, 16);
            if (size == 0) {
                while (true) {  // trailers up to the empty line
                    auto trailer = connection.read_until("\r\n", 1 << 16);
                    if (!trailer) return std::nullopt;
                    if (trailer->empty()) break;
                }
                break;
            }
            // The 2 extra bytes are the line break after the chunk's data; they are consumed here
            // but kept out of the body.
            auto data = connection.read_exactly(size + 2);
            if (!data) return std::nullopt;
            request.body.append(*data, 0, size);
        }
    } else if (auto length = request.header("content-length")) {
        auto body = connection.read_exactly(std::strtoull(length->c_str(), nullptr, 10));
        if (!body) return std::nullopt;
        request.body = std::move(*body);
    }
    return request;
}

char hex_digit(unsigned value) {
    return "0123456789abcdef"[value & 15];
}

// Builds the number from its lowest digit up: 26 gives 'a' (10), then '1' in front, so "1a". The
// do-while makes 0 come out as "0" rather than as empty text.
std::string hex(size_t value) {
    std::string out;
    do {
        out.insert(out.begin(), hex_digit(unsigned(value & 15)));
        value >>= 4;
    } while (value != 0);
    return out;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    return find_header(headers, name);
}

StubResponse StubResponse::text(int status, std::string body, std::string content_type) {
    StubResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", std::move(content_type));
    return response;
}

StubResponse StubResponse::redirect(int status, std::string location) {
    StubResponse response;
    response.status = status;
    response.headers.emplace_back("Location", std::move(location));
    response.body = "moved";
    return response;
}

// Leaves m_tls empty, which is what makes serve() and base_url() use plain HTTP.
StubServer::StubServer() {
    start();
}

// Port 0 lets the kernel pick a free port, which start() then reads back.
StubServer::StubServer(const TlsIdentity& identity) : StubServer(identity, 0) {}

StubServer::StubServer(const TlsIdentity& identity, int port) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr || SSL_CTX_use_certificate(context, identity.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, identity.key.get()) != 1)
        fail("TLS context");
    // Has to be set before start(), because the threads begun there read m_tls without a lock.
    m_tls.reset(context, SSL_CTX_free);
    start(port);
}

// Binds and listens before the acceptor thread exists, so a client can connect as soon as the
// constructor returns: the kernel queues it until it is accepted.
void StubServer::start(int port) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test binary
    m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen_fd < 0) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (port != 0) {
        // The closed connections of an earlier stand-in on this port may still linger.
        int reuse = 1;
        ::setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    }
    if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
    if (::listen(m_listen_fd, 64) != 0) fail("listen");
    // Asks for the address actually bound, the only way to learn the port when 0 was requested.
    socklen_t length = sizeof address;
    ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The acceptor polls this pipe beside the listening socket, so a byte written to it ends a
    // wait that has no time-out.
    if (::pipe2(m_wake_pipe, O_CLOEXEC) != 0) fail("pipe");
    m_acceptor = std::thread([this] { accept_loop(); });
}

StubServer::~StubServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Shutting a socket down ends a worker's blocked read or write but leaves the descriptor
        // open; closing it stays the worker's job.
        for (int fd : m_open_fds) ::shutdown(fd, SHUT_RDWR);
    }
    m_stopped_cv.notify_all();
    char byte = 1;
    [[maybe_unused]] auto written = ::write(m_wake_pipe[1], &byte, 1);
    // Once the acceptor has ended, no new worker can be added, so the list taken below is
    // complete.
    m_acceptor.join();
    // The workers are joined without the lock, because each one needs m_mutex in finish() and
    // would otherwise wait for ever.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (auto& worker : workers) worker.join();
    ::close(m_listen_fd);
    ::close(m_wake_pipe[0]);
    ::close(m_wake_pipe[1]);
}

// A second call with the same method and path replaces the first, and may come while the server
// runs. The path carries no query, since serve() looks up the part before '?'.
void StubServer::on(std::string method, std::string path, StubHandler handler) {
    std::lock_guard lock(m_mutex);
    m_handlers[method + " " + path] = std::move(handler);
}

void StubServer::on(std::string method, std::string path, StubResponse response) {
    // The lambda keeps its own copy and hands out a fresh one for each request.
    on(std::move(method), std::move(path), [response](const RecordedRequest&) { return response; });
}

std::string StubServer::base_url() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string StubServer::url(std::string_view path) const {
    return base_url() + std::string(path);
}

// Answers a copy, since workers may append to the list at any moment.
std::vector<RecordedRequest> StubServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Counts requests that were read completely; a connection that broke off earlier shows up only in
// connection_count().
std::size_t StubServer::request_count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

// Counts accepted connections, those whose TLS handshake then failed included.
std::size_t StubServer::connection_count() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

std::size_t StubServer::failed_handshakes() const {
    std::lock_guard lock(m_mutex);
    return m_failed_handshakes;
}

void StubServer::accept_loop() {
    for (;;) {
        pollfd watched[2] = {{m_listen_fd, POLLIN, 0}, {m_wake_pipe[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            // A signal interrupted the wait, which is no reason to stop accepting.
            if (errno == EINTR) continue;
            return;
        }
        // The pipe is looked at before the listener, so stopping wins over a client that arrives
        // at the same time.
        if (watched[1].revents != 0) return;
        int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        timeval limit{10, 0};  // a silent client cannot hold a worker for ever
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::lock_guard lock(m_mutex);
        // The destructor sets the flag and shuts the open sockets down under this same lock. A
        // connection accepted after that would be missed there and could hold up the join, so it
        // is closed here.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        ++m_connections;
        m_open_fds.insert(fd);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

// True when the whole time has passed, false as soon as the server is being destroyed, so a long
// delay does not hold up the end of a test.
bool StubServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return !m_stopped_cv.wait_for(lock, duration, [this] { return m_stopping; });
}

void StubServer::serve(int fd) {
    SSL* ssl = nullptr;
    // Shared by the ways out of serve(). The descriptor leaves m_open_fds before it is closed:
    // once closed, its number may be given to a new connection, whose entry would then be erased,
    // or to something the destructor must not shut down.
    auto finish = [&] {
        if (ssl != nullptr) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        {
            std::lock_guard lock(m_mutex);
            m_open_fds.erase(fd);
        }
        ::close(fd);
    };
    if (m_tls) {
        ssl = SSL_new(m_tls.get());
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            ERR_clear_error();
            SSL_free(ssl);
            // Freed and cleared here so that finish() skips SSL_shutdown, which must not be called
            // after a failed handshake.
            ssl = nullptr;
            {
                std::lock_guard lock(m_mutex);
                ++m_failed_handshakes;
            }
            finish();
            return;
        }
    }
    Connection connection(fd, ssl);
    auto request = read_request(connection);
    if (!request) {
        finish();
        return;
    }
    StubHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the handler runs, so a test that has received an answer also finds its
        // request in requests().
        m_requests.push_back(*request);
        // The handler is copied out and called without the lock, so a slow one does not block
        // other connections and it may itself call the server's methods.
        if (auto found = m_handlers.find(request->method + " " + request->path); found != m_handlers.end())
            handler = found->second;
    }
    StubResponse response =
        handler ? handler(*request) : StubResponse::text(404, "no stand-in answer for this path");
    // Closes without sending a byte of an answer; the request stays recorded.
    if (response.hang_up) {
        finish();
        return;
    }

    std::vector<StubBodyPart> parts = response.parts;
    // A response without parts is sent as one part without delay, so a single loop below serves
    // both kinds.
    if (parts.empty()) parts.push_back({response.body, {}});
    size_t total = 0;
    for (const auto& part : parts) total += part.bytes.size();

    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reason_phrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // For unchunked answers a Content-Length among the headers comes first, then `content_length`,
    // then the real size. The first two let a test announce a length that differs from the bytes
    // sent.
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!find_header(response.headers, "content-length"))
        head += "Content-Length: " + std::to_string(response.content_length.value_or(total)) + "\r\n";
    head += "Connection: close\r\n\r\n";

    bool alive = connection.write_all(head);
    // An answer to HEAD carries the same headers, length included, but no body.
    if (request->method != "HEAD") {
        for (const auto& part : parts) {
            if (!alive) break;
            if (part.delay.count() > 0 && !pause(part.delay)) alive = false;
            // An empty part still waits its delay but sends nothing: as a chunk it would have size
            // 0, which marks the end of the body. The part "hello" goes out chunked as 5, a line
            // break, the text and another line break.
            if (alive && !part.bytes.empty())
                alive = response.chunked
                            ? connection.write_all(hex(part.bytes.size()) + "\r\n" + part.bytes + "\r\n")
                            : connection.write_all(part.bytes);
        }
        // The chunk of size 0 tells the client that the body is complete, so it is left out when
        // sending broke off.
        if (alive && response.chunked) alive = connection.write_all("0\r\n\r\n");
    }
    // Holds the connection open after the last byte, so the client sees neither more data nor the
    // end; destroying the server cuts this short.
    if (alive && response.stall.count() > 0) pause(response.stall);
    finish();
}

}  // namespace qv::testing
