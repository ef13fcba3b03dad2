#include "support/wss_peer.h"

#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qv::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Only Text and Binary use data; for the other kinds it is empty.
struct Outgoing {
    enum class Kind { Text, Binary, Ping, Close, HangUp } kind;
    std::string data;
};

}  // namespace

struct WssPeer::Impl {
    asio::io_context io{1};
    ssl::context tls{ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::thread thread;

    // Guards frames, handshakes, responder and session_count. Session state has no lock because it
    // is touched only on the peer's thread.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<PeerFrame> frames;
    std::vector<PeerHandshake> handshakes;
    Responder responder;

    // One client connection. Every pending operation holds a shared pointer to the session, so it
    // outlives its callbacks.
    struct Session : std::enable_shared_from_this<Session> {
        Impl& peer;
        std::size_t index;
        websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        std::deque<Outgoing> queue;
        bool writing = false;
        bool open = false;
        // A flood: how many texts are left and how they are made.
        std::size_t flood_next = 0, flood_count = 0;
        std::function<std::string(std::size_t)> flood_make;
        std::string flood_text;

        Session(Impl& owner, std::size_t n, tcp::socket socket)
            : peer(owner), index(n), ws(std::move(socket), owner.tls) {}

        // Needs a shared_ptr owner already in place, so it cannot be called from the constructor.
        // The upgrade request is read separately, before async_accept, so that its target and
        // headers can be recorded. A connection whose TLS handshake fails is counted but leaves no
        // entry in handshakes.
        void start() {
            auto self = shared_from_this();
            ws.next_layer().async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
                if (ec) return;
                http::async_read(self->ws.next_layer(), self->buffer, self->request,
                                 [self](beast::error_code ec, std::size_t) {
                                     if (ec) return;
                                     self->record_handshake();
                                     self->ws.async_accept(self->request, [self](beast::error_code ec) {
                                         if (ec) return;
                                         self->open = true;
                                         self->buffer.clear();
                                         self->read();
                                         // Sends whatever was queued while the connection was
                                         // still being set up.
                                         self->write_next();
                                     });
                                 });
            });
        }

        void record_handshake() {
            PeerHandshake handshake;
            handshake.target = std::string(request.target());
            for (const auto& field : request)
                handshake.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            std::lock_guard lock(peer.mutex);
            peer.handshakes.push_back(std::move(handshake));
            peer.changed.notify_all();
        }

        // Each completed read is one whole message; the handler records it, queues the answers and
        // starts the next read, so only one read is pending at a time.
        void read() {
            auto self = shared_from_this();
            ws.async_read(buffer, [self](beast::error_code ec, std::size_t) {
                if (ec) {
                    if (ec == websocket::error::closed) self->record(PeerFrame::Kind::Close, "");
                    self->open = false;
                    return;
                }
                const bool text = self->ws.got_text();
                std::string data = beast::buffers_to_string(self->buffer.data());
                // Without this the next message would be appended to this one.
                self->buffer.consume(self->buffer.size());
                self->record(text ? PeerFrame::Kind::Text : PeerFrame::Kind::Binary, data);
                Responder responder;
                {
                    // Copied under the lock but called after its release, so a responder can
                    // itself use methods that take the mutex. Binary messages are recorded but get
                    // no answer.
                    std::lock_guard lock(self->peer.mutex);
                    responder = self->peer.responder;
                }
                if (text && responder)
                    for (auto& answer : responder(data))
                        self->enqueue({Outgoing::Kind::Text, std::move(answer)});
                self->read();
            });
        }

        void record(PeerFrame::Kind kind, std::string data) {
            std::lock_guard lock(peer.mutex);
            peer.frames.push_back({kind, std::move(data), index});
            peer.changed.notify_all();
        }

        void enqueue(Outgoing item) {
            queue.push_back(std::move(item));
            write_next();
        }

        // Starts at most one write, since the stream does not allow overlapping ones. With A and B
        // pushed in a row, A goes out at once, B waits in the queue, and A's completion calls this
        // again to send B. Queued items go before the next flood text, so a push during a flood
        // slips in between two of its texts.
        void write_next() {
            if (writing || !open) return;
            if (queue.empty()) {
                if (flood_next < flood_count) write_flood();
                return;
            }
            writing = true;
            Outgoing item = std::move(queue.front());
            queue.pop_front();
            auto self = shared_from_this();
            auto done = [self](beast::error_code, std::size_t = 0) {
                self->writing = false;
                self->write_next();
            };
            // The write only refers to these bytes, so the completion handler holds the pointer
            // until it is done.
            auto message = std::make_shared<std::string>(std::move(item.data));
            switch (item.kind) {
                case Outgoing::Kind::Text:
                case Outgoing::Kind::Binary:
                    ws.text(item.kind == Outgoing::Kind::Text);
                    ws.async_write(asio::buffer(*message),
                                   [done, message](beast::error_code ec, std::size_t) { done(ec); });
                    break;
                case Outgoing::Kind::Ping:
                    ws.async_ping({}, [done](beast::error_code ec) { done(ec); });
                    break;
                case Outgoing::Kind::Close:
                    ws.async_close(websocket::close_code::normal, [done](beast::error_code ec) { done(ec); });
                    break;
                // Drops the TCP connection with no WebSocket close frame and no TLS shutdown.
                // Clearing open leaves anything still queued unsent.
                case Outgoing::Kind::HangUp: {
                    beast::error_code ignored;
                    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
                    beast::get_lowest_layer(ws).socket().close(ignored);
                    open = false;
                    writing = false;
                    break;
                }
            }
        }

        // Makes each text only when its turn comes, so a long flood is never held in memory as a
        // whole. flood_text must stay unchanged until the write completes, which the writing flag
        // ensures.
        void write_flood() {
            writing = true;
            flood_text = flood_make(flood_next++);
            ws.text(true);
            auto self = shared_from_this();
            ws.async_write(asio::buffer(flood_text), [self](beast::error_code ec, std::size_t) {
                self->writing = false;
                // A failed write ends the flood by leaving no texts to send.
                if (ec) return void(self->flood_count = 0);
                self->write_next();
            });
        }
    };

    std::vector<std::shared_ptr<Session>> sessions;  // touched on the peer's thread only
    std::size_t session_count = 0;                   // under the mutex

    // Takes one connection, then calls itself again for the next. Indexes follow the order of
    // acceptance from 0, and a connection counts before its TLS handshake begins.
    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            std::size_t index;
            {
                std::lock_guard lock(mutex);
                index = session_count++;
            }
            auto session = std::make_shared<Session>(*this, index, std::move(socket));
            sessions.push_back(session);
            session->start();
            accept();
        });
    }

    // Runs on the peer's thread against the newest connection.
    void on_newest(std::function<void(Session&)> work) {
        // The newest connection is picked when the work runs, not when it is posted. With no
        // connection yet, the work is dropped. Sessions stay in the list after they end, so the
        // newest may already be closed.
        asio::post(io, [this, work = std::move(work)] {
            if (!sessions.empty()) work(*sessions.back());
        });
    }
};

WssPeer::WssPeer(const TlsIdentity& identity) : m_impl(std::make_unique<Impl>()) {
    SSL_CTX* context = m_impl->tls.native_handle();
    SSL_CTX_use_certificate(context, identity.certificate.get());
    SSL_CTX_use_PrivateKey(context, identity.key.get());
    // Port 0 lets the system choose a free port, which port() reads back from the acceptor.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen();
    // The accept must be pending before the thread starts, because io.run() returns as soon as it
    // has no work.
    m_impl->accept();
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
}

// The thread uses a plain pointer to the Impl, so it is stopped and joined before m_impl is
// released.
WssPeer::~WssPeer() {
    m_impl->io.stop();
    if (m_impl->thread.joinable()) m_impl->thread.join();
}

int WssPeer::port() const {
    return m_impl->acceptor.local_endpoint().port();
}

std::string WssPeer::base_url() const {
    return "wss://127.0.0.1:" + std::to_string(port());
}

void WssPeer::set_responder(Responder responder) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->responder = std::move(responder);
}

void WssPeer::push_text(std::string text) {
    m_impl->on_newest([text = std::move(text)](Impl::Session& s) {
        s.enqueue({Outgoing::Kind::Text, text});
    });
}

void WssPeer::push_binary(std::string bytes) {
    m_impl->on_newest([bytes = std::move(bytes)](Impl::Session& s) {
        s.enqueue({Outgoing::Kind::Binary, bytes});
    });
}

void WssPeer::push_ping() {
    m_impl->on_newest([](Impl::Session& s) { s.enqueue({Outgoing::Kind::Ping, ""}); });
}

void WssPeer::send_close() {
    m_impl->on_newest([](Impl::Session& s) { s.enqueue({Outgoing::Kind::Close, ""}); });
}

// Goes through the queue like the other sends, so texts pushed earlier are written first.
void WssPeer::hang_up() {
    m_impl->on_newest([](Impl::Session& s) { s.enqueue({Outgoing::Kind::HangUp, ""}); });
}

// Calls make on the peer's thread with 0 up to count - 1, so a count of 3 gives make(0), make(1)
// and make(2). A new flood replaces what is left of one still running.
void WssPeer::flood(std::size_t count, std::function<std::string(std::size_t)> make) {
    m_impl->on_newest([count, make = std::move(make)](Impl::Session& s) {
        s.flood_make = make;
        s.flood_next = 0;
        s.flood_count = count;
        s.write_next();
    });
}

std::vector<PeerFrame> WssPeer::frames() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->frames;
}

std::vector<PeerHandshake> WssPeer::handshakes() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->handshakes;
}

std::size_t WssPeer::connection_count() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->session_count;
}

// Checks at once, then again after each recorded frame or handshake, and returns false if ready
// still fails after 60 seconds. The mutex is held while ready runs, so it must use the frames it
// is given and not call frames() or another locking method, which would deadlock.
bool WssPeer::wait_until(const std::function<bool(const std::vector<PeerFrame>&)>& ready) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, std::chrono::seconds(60), [&] { return ready(m_impl->frames); });
}

}  // namespace qv::testing
