#pragma once
// A WebSocket client over TLS for the chat connection. The server's certificate is verified against the
// system store (SSL_CERT_FILE honoured) and must name the host; the host name is sent as SNI. Every
// socket operation runs on the client's own thread; the owner takes received messages from an inbox
// that holds a bounded number of them (reading pauses while it is full) and is told through `on_item`
// each time one arrives.
//
//     auto client = WebSocketClient::open(*parse_wss_address(url), {.headers = {{"user-agent", ua}}},
//                                         [&] { wake_me(); });
//     if (!client) return;                     // the text is for logs only
//     (*client)->send_text("{}");
//     while (auto item = (*client)->take()) ...;
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace qv::kick_chat {

// The parts of a "wss://" address that the connection needs.
struct WssAddress {
    std::string host;    // lower case, without brackets
    std::string port;    // "443" when none is written
    std::string target;  // path and query, "/" at least
};

// None unless the address begins with "wss://" (exactly) and has a host.
std::optional<WssAddress> parse_wss_address(std::string_view url);

enum class WsItemKind {
    Text,
    Binary,
    Close,  // the server's close frame
    End,    // the connection ended without a close frame
    Error,  // a read failed: broken connection, protocol error, a message over the size cap
};

struct WsItem {
    WsItemKind kind = WsItemKind::Error;
    std::string data;  // the message for Text and Binary
};

struct WsOptions {
    std::vector<std::pair<std::string, std::string>> headers{};  // added to the handshake request
    std::size_t max_message_bytes = 1'048'576;
    std::chrono::milliseconds open_limit{std::chrono::seconds(10)};  // connect, TLS and handshake
    std::size_t inbox_limit = 256;
};

class WebSocketClient {
  public:
    // Connects, verifies and upgrades; the error text names the step that failed.
    static Result<std::unique_ptr<WebSocketClient>> open(const WssAddress& address, const WsOptions& options,
                                                         std::function<void()> on_item);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // The oldest received item, or none yet. After Close, End or Error nothing more comes.
    std::optional<WsItem> take();
    // Waits until the text message is written; false when it could not be.
    bool send_text(std::string_view text);
    // Sends a close frame without code or reason and waits briefly for the server's answer.
    void send_close();

    struct Impl;

  private:
    explicit WebSocketClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qv::kick_chat
