/*
 * Runs a small HTTP server on the loopback address that answers one request per connection.
 * Binding and accepting are separate steps: the port is known once the listener is bound, and
 * accepting binds first if that has not happened. One long task accepts connections and hands each
 * to a detached thread, which reads the head, answers and closes. The mutex guards the descriptor,
 * the port and the start of the task, so repeated starts change nothing.
 */
#include "embed_server/embed_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "embed_server/embed_http.h"
#include "embed_server/wrapper_page.h"

namespace qv {

namespace {

std::string system_text(int code) {
    return std::strerror(code);
}

// Whole-head reading with one deadline for all of it; empty optional when the connection is to be
// dropped unanswered (read error, time out, head too long).
std::optional<std::string> read_request_head(int fd, const EmbedServerLimits& limits) {
    // The deadline is fixed once, so a peer sending a byte at a time cannot stretch it. The steady
    // clock ignores changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + limits.read_limit;
    std::string received;
    char chunk[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than a millisecond left counts as timed out.
        if (left.count() <= 0) return std::nullopt;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, int(left.count()));
        // An interrupted wait goes round again with the time left worked out anew.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        // The head may be incomplete or empty here; it is still passed on, and an empty one is
        // answered with 400.
        if (got == 0) return received;  // the peer stopped sending
        // The blank line may be split between two reads, so the search backs up three bytes. If
        // 100 bytes end in "\r\n\r" and the next read brings "\n", the search from 97 finds it.
        const std::size_t searched_from = received.size() >= 3 ? received.size() - 3 : 0;
        received.append(chunk, std::size_t(got));
        if (received.size() >= 4 && received.find("\r\n\r\n", searched_from) != std::string::npos)
            return received;
        if (received.size() > limits.max_head_bytes) return std::nullopt;
    }
}

// send may take only part of the bytes, so the loop continues with the rest. MSG_NOSIGNAL turns a
// closed peer into an error instead of a SIGPIPE, which by default ends the process.
void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;  // the peer is gone: nothing more to do
        bytes.remove_prefix(std::size_t(sent));
    }
}

void accept_embed_connections(int listen_fd, std::uint16_t port, EmbedServerLimits limits,
                              std::stop_token stop) {
    // Shared ownership, because detached connection threads may outlive this loop.
    auto open_connections = std::make_shared<std::atomic<int>>(0);
    while (!stop.stop_requested()) {
        pollfd waiting{listen_fd, POLLIN, 0};
        // The 200 ms limit lets an idle loop notice a stop request; a time-out and a failed poll
        // both lead back to that test.
        if (::poll(&waiting, 1, 200) <= 0) continue;
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;  // a failed accept is dropped
        // fetch_add answers the count before this connection: with a limit of 2, the third sees 2,
        // is taken off again and closed unanswered.
        if (open_connections->fetch_add(1) >= limits.max_connections) {
            open_connections->fetch_sub(1);
            ::close(fd);
            continue;
        }
        // Captured by value, as the thread goes on after this iteration's variables are gone.
        std::thread([fd, port, limits, open_connections] {
            embed_server::serve_embed_connection(fd, port, limits);
            open_connections->fetch_sub(1);
        }).detach();
    }
}

}  // namespace

// The loop must have ended before the descriptor is closed, or it could poll a number the system
// has since reused. Connection threads are not waited for.
EmbedServerState::~EmbedServerState() {
    m_accepting.request_stop();
    m_accepting.join();
    if (m_listen_fd >= 0) ::close(m_listen_fd);
}

std::optional<std::uint16_t> EmbedServerState::port() const {
    std::lock_guard lock(m_mutex);
    return m_port;
}

// A second call keeps the first listener and its port. Both members are set only after every step
// has worked, so a set port means a listening descriptor.
Result<void> EmbedServerState::bind_listener() {
    std::lock_guard lock(m_mutex);
    if (m_port) return {};
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return error("Erro ao iniciar servidor de embed: " + system_text(errno));
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only: other machines cannot connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // the system chooses
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        // Saved first, since close may overwrite errno.
        const int code = errno;
        ::close(fd);
        return error("Erro ao iniciar servidor de embed: " + system_text(code));
    }
    socklen_t length = sizeof address;
    // Port 0 was asked for, so the number actually given has to be read back.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int code = errno;
        ::close(fd);
        return error("Erro ao ler porta do servidor de embed: " + system_text(code));
    }
    m_listen_fd = fd;
    m_port = ntohs(address.sin_port);
    return {};
}

// bind_listener takes the mutex itself, so the lock here waits until it has returned. If the task
// already runs, the new limits are ignored.
Result<void> EmbedServerState::start_accepting(const EmbedServerLimits& limits) {
    if (auto bound = bind_listener(); !bound) return bound;
    std::lock_guard lock(m_mutex);
    if (m_accepting.joinable()) return {};
    // Descriptor and port are copied in, so the loop reads no members and needs no lock.
    m_accepting = runtime::LongTask([fd = m_listen_fd, port = *m_port, limits](std::stop_token stop) {
        accept_embed_connections(fd, port, limits, stop);
    });
    return {};
}

namespace embed_server {

// Connections made before accepting starts wait in the listen queue.
Result<void> bind_embed_listener(EmbedServerState& state) {
    return state.bind_listener();
}

Result<void> start_embed_server(EmbedServerState& state, const EmbedServerLimits& limits) {
    return state.start_accepting(limits);
}

// Takes over `fd` and closes it whether or not an answer was sent.
void serve_embed_connection(int fd, std::uint16_t port, const EmbedServerLimits& limits) {
    if (auto head = read_request_head(fd, limits))
        send_all(fd, write_embed_response(answer_embed_request(*head, port, wrapper_page())));
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

// Empty until the listener is bound.
std::string embed_origin(const EmbedServerState& state) {
    auto port = state.port();
    return port ? "http://127.0.0.1:" + std::to_string(*port) : std::string();
}

std::vector<CommandDef> embed_server_commands() {
    return {
        command("get_embed_server_port", CommandKind::Sync,
                [](CommandContext& context) -> Result<Json> {
                    // The interface gets null, not an error, while no port is bound.
                    auto port = context.state<EmbedServerState>().port();
                    return port ? Json(*port) : Json(nullptr);
                }),
    };
}

}  // namespace embed_server
}  // namespace qv
