// The only translation unit that includes Beast: it is slow to compile.
#include "kick_chat/websocket.h"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace qv::kick_chat {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Touches A to Z alone and ignores the locale, so other bytes pass through unchanged.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The five-digit limit keeps the sum at 99999 or less, so it cannot overflow before the range
// test. "65535" passes, "65536" and "0" do not; leading zeros are accepted.
bool is_port(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    return value > 0 && value <= 65535;
}

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::optional<WssAddress> parse_wss_address(std::string_view url) {
    constexpr std::string_view scheme = "wss://";
    if (!url.starts_with(scheme)) return std::nullopt;
    // Blanks and control characters could split the handshake's request line or add header lines.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    url.remove_prefix(scheme.size());
    // The fragment is dropped before the split so that it never reaches the request. What follows
    // the scheme in "Host:8443?x=1#top" ends as host "host", port "8443" and target "/?x=1".
    if (auto hash = url.find('#'); hash != std::string_view::npos) url = url.substr(0, hash);
    const auto authority_end = url.find_first_of("/?");
    std::string_view authority = url.substr(0, authority_end);
    std::string_view rest = authority_end == std::string_view::npos ? "" : url.substr(authority_end);
    // User information in the address is refused rather than sent anywhere.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    WssAddress address;
    std::string_view host = authority;
    std::optional<std::string_view> port;
    // An IPv6 literal contains colons, so its brackets must be handled before any search for a
    // port: "[::1]:8443" gives host "::1" and port "8443". Text after the bracket that does not
    // begin with a colon is refused.
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(":")) return std::nullopt;
            port = after.substr(1);
        }
        for (char c : host)
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
    } else {
        // Splitting at the first colon leaves any further colon in the port, where `is_port`
        // rejects it. "host:" yields an empty port and is refused too, rather than falling back to
        // 443.
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
        for (char c : host)
            if (!is_host_char(c)) return std::nullopt;
    }
    if (host.empty() || (port && !is_port(*port))) return std::nullopt;
    address.host = lower_ascii(host);
    address.port = port ? std::string(*port) : "443";
    address.target = rest.empty() ? "/" : rest.starts_with("?") ? "/" + std::string(rest) : std::string(rest);
    return address;
}

// Works in two phases on one `io_context`. `open` runs the loop on the caller's thread until the
// upgrade is done or has failed; `start` then hands the loop to `thread`, and from there on `ws`
// and `buffer` belong to that thread. Other threads reach them by posting to `io`. `on_item` is
// called on that thread too, so it must not destroy the client or send through it.
struct WebSocketClient::Impl {
    using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    asio::io_context io{1};
    ssl::context tls{ssl::context::tls_client};
    std::optional<Stream> ws;
    beast::flat_buffer buffer;
    std::thread thread;
    std::function<void()> on_item;
    std::size_t inbox_limit = 256;

    // Guards the inbox and the two flags below, which the reading thread and the owner both
    // change.
    std::mutex mutex;
    std::deque<WsItem> inbox;
    bool paused = false;    // the inbox was full: no read is pending
    bool finished = false;  // the last item (Close, End or Error) is in the inbox

    // Stopping abandons pending operations without sending a close frame. The join must finish
    // before the members go, because the thread uses them. After a failed `open` there is no
    // thread to join.
    ~Impl() {
        io.stop();
        if (thread.joinable()) thread.join();
    }

    Result<void> open(const WssAddress& address, const WsOptions& options) {
        tls.set_default_verify_paths();
        tls.set_verify_mode(ssl::verify_peer);
        ws.emplace(io, tls);
        ws->read_message_max(options.max_message_bytes);
        auto& tls_stream = ws->next_layer();
        // `verify_peer` alone checks the certificate chain; this callback adds the match against
        // the host and has to be in place before the TLS handshake.
        tls_stream.set_verify_callback(ssl::host_name_verification(address.host));
        beast::error_code parse_failure;
        asio::ip::make_address(address.host, parse_failure);
        // Server names are sent for names only; an address literal is not a valid SNI value.
        if (parse_failure && !SSL_set_tlsext_host_name(tls_stream.native_handle(), address.host.c_str()))
            return error("Falha ao preparar o TLS do WebSocket");

        // Parsing stripped the brackets of an IPv6 literal, so they are put back here: "::1" with
        // port 8443 becomes "[::1]:8443". The default port is left out.
        std::string host_field =
            address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
        if (address.port != "443") host_field += ":" + address.port;
        auto headers = options.headers;
        // The stream keeps the decorator, so it captures its own copy of the headers. `set`
        // replaces a field of the same name, so the last of two equal names wins.
        ws->set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
            for (const auto& [name, value] : headers) request.set(name, value);
        }));

        tcp::resolver resolver(io);
        std::string failure;
        auto& lowest = beast::get_lowest_layer(*ws);
        // Set once for the whole chain, so connect, TLS and upgrade share one limit instead of
        // each getting its own.
        lowest.expires_after(options.open_limit);
        // Each step is started by the success of the one before, and the first failure leaves the
        // loop without work. The handlers may capture locals by reference because `io.run()` below
        // returns only after the chain has ended.
        resolver.async_resolve(
            address.host, address.port,
            [&](beast::error_code ec, const tcp::resolver::results_type& endpoints) {
                if (ec) return void(failure = "Falha ao resolver o endereço do WebSocket: " + ec.message());
                lowest.async_connect(endpoints, [&](beast::error_code ec, const tcp::endpoint&) {
                    if (ec) return void(failure = "Falha ao conectar ao WebSocket: " + ec.message());
                    ws->next_layer().async_handshake(ssl::stream_base::client, [&](beast::error_code ec) {
                        if (ec) return void(failure = "Falha no TLS do WebSocket: " + ec.message());
                        ws->async_handshake(host_field, address.target, [&](beast::error_code ec) {
                            if (ec) failure = "Falha no handshake do WebSocket: " + ec.message();
                        });
                    });
                });
            });
        io.run();
        if (!failure.empty()) return error(failure);
        // Silence is watched by the owner on its own clock; only a close waits on a limit here.
        lowest.expires_never();
        websocket::stream_base::timeout limits{};
        // Beast applies this limit to the closing handshake as well, which bounds how long
        // `send_close` blocks.
        limits.handshake_timeout = std::chrono::seconds(2);
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        ws->set_option(limits);
        // Running out of work left the loop stopped; without the restart, `run` in `start` would
        // return at once.
        io.restart();
        return {};
    }

    void start() {
        // The work guard keeps the loop alive while reading is paused.
        thread = std::thread([this] {
            auto guard = asio::make_work_guard(io);
            read_next();
            io.run();
        });
    }

    // Beast allows one pending read at a time. The callers keep to that: the first read comes from
    // `start`, later ones from a finished read or from `take` after a pause.
    void read_next() {
        ws->async_read(buffer, [this](beast::error_code ec, std::size_t) { on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        WsItem item;
        if (!ec) {
            item.kind = ws->got_text() ? WsItemKind::Text : WsItemKind::Binary;
            item.data = beast::buffers_to_string(buffer.data());
            // The next read appends to this buffer, so leftovers would be glued to the front of
            // the following message.
            buffer.consume(buffer.size());
        } else if (ec == websocket::error::closed) {
            item.kind = WsItemKind::Close;
        } else if (ec == asio::error::eof || ec == beast::http::error::end_of_stream ||
                   ec == ssl::error::stream_truncated) {
            item.kind = WsItemKind::End;
        } else if (ec == asio::error::operation_aborted) {
            // A read cancelled on this side adds no item and does not call `on_item`.
            return;
        } else {
            item.kind = WsItemKind::Error;
        }
        bool more = false;
        bool was_empty = false;
        {
            std::lock_guard lock(mutex);
            if (finished) return;
            was_empty = inbox.empty();
            finished = item.kind != WsItemKind::Text && item.kind != WsItemKind::Binary;
            inbox.push_back(std::move(item));
            // With a limit of 256, the message that brings the inbox to 256 is kept, but no
            // further read is started. The final item may go in at any size, since no read follows
            // it.
            more = !finished && inbox.size() < inbox_limit;
            paused = !finished && !more;
        }
        // The owner drains the inbox before it waits, so only its first item needs a call.
        if (was_empty) on_item();
        if (more) read_next();
    }

    // Call this until it answers none before waiting. An owner that takes one of three items and
    // then waits is not called when the next one arrives, because the inbox was not empty.
    std::optional<WsItem> take() {
        std::lock_guard lock(mutex);
        if (inbox.empty()) return std::nullopt;
        WsItem item = std::move(inbox.front());
        inbox.pop_front();
        // Resuming at half the limit, 128 of 256, avoids a stop and start around each message.
        // Clearing the flag under the lock makes sure that one pause posts one read.
        if (paused && inbox.size() <= inbox_limit / 2) {
            paused = false;
            asio::post(io, [this] { read_next(); });
        }
        return item;
    }

    // Runs `operation` on the client's thread and waits for the completion it reports.
    template <class Operation>
    beast::error_code on_io_thread(Operation operation) {
        // Blocks the calling thread, so a call from the client's own thread, such as from inside
        // `on_item`, would wait for ever for work that this thread has to do. The shared promise
        // stays alive until the completion has run.
        auto done = std::make_shared<std::promise<beast::error_code>>();
        auto outcome = done->get_future();
        asio::post(io, [operation = std::move(operation), done]() mutable {
            operation([done](beast::error_code ec) { done->set_value(ec); });
        });
        return outcome.get();
    }
};

WebSocketClient::WebSocketClient(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defined here because destroying the `unique_ptr` needs the complete `Impl`.
WebSocketClient::~WebSocketClient() = default;

Result<std::unique_ptr<WebSocketClient>> WebSocketClient::open(const WssAddress& address,
                                                               const WsOptions& options,
                                                               std::function<void()> on_item) {
    auto impl = std::make_unique<Impl>();
    // The callback and the limit are set before `start`, as the reading thread uses them without a
    // lock.
    impl->on_item = std::move(on_item);
    impl->inbox_limit = std::max<std::size_t>(options.inbox_limit, 2);
    TRY(impl->open(address, options));
    // From here `on_item` may be called before the caller has received the client; the item waits
    // in the inbox for the first `take`.
    impl->start();
    return std::unique_ptr<WebSocketClient>(new WebSocketClient(std::move(impl)));
}

std::optional<WsItem> WebSocketClient::take() {
    return m_impl->take();
}

bool WebSocketClient::send_text(std::string_view text) {
    // An asynchronous write does not copy its data, so the handler holds this copy until the write
    // is done. Beast allows one write at a time, so two threads must not send at once.
    auto message = std::make_shared<std::string>(text);
    Impl& impl = *m_impl;
    auto ec = impl.on_io_thread([&impl, message](auto complete) {
        impl.ws->text(true);
        impl.ws->async_write(asio::buffer(*message),
                             [message, complete](beast::error_code ec, std::size_t) { complete(ec); });
    });
    return !ec;
}

void WebSocketClient::send_close() {
    Impl& impl = *m_impl;
    // The result is dropped: whether the server answered or the limit set in `open` ran out, the
    // caller simply continues.
    impl.on_io_thread([&impl](auto complete) {
        impl.ws->async_close(websocket::close_reason(), [complete](beast::error_code ec) { complete(ec); });
    });
}

}  // namespace qv::kick_chat
