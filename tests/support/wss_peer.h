#pragma once
// A WebSocket server over TLS on 127.0.0.1 that stands in for a chat server in tests. It records every
// message and close frame it receives, answers received texts through a responder, and lets the test
// push texts, binary messages, pings and close frames, or hang up, on the newest connection.
//
//     WssPeer peer(trust.server_identity());
//     peer.set_responder([](const std::string& text) { return std::vector<std::string>{"{}"}; });
//     peer.wait_until([](const auto& frames) { return frames.size() >= 2; });
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/test_tls.h"

namespace qv::testing {

struct PeerFrame {
    enum class Kind { Text, Binary, Close };
    Kind kind = Kind::Text;
    std::string data;
    std::size_t connection = 0;  // 0 for the first connection
};

struct PeerHandshake {
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
};

class WssPeer {
  public:
    // The texts to send back for one received text (called on the peer's thread).
    using Responder = std::function<std::vector<std::string>(const std::string& text)>;

    explicit WssPeer(const TlsIdentity& identity);
    ~WssPeer();
    WssPeer(const WssPeer&) = delete;
    WssPeer& operator=(const WssPeer&) = delete;

    int port() const;
    std::string base_url() const;  // "wss://127.0.0.1:PORT"

    void set_responder(Responder responder);

    // On the newest connection, in the order asked.
    void push_text(std::string text);
    void push_binary(std::string bytes);
    void push_ping();
    void send_close();
    void hang_up();  // closes the TCP connection without a close frame
    // `count` texts from `make`, each written as soon as the one before it went out.
    void flood(std::size_t count, std::function<std::string(std::size_t)> make);

    std::vector<PeerFrame> frames() const;
    std::vector<PeerHandshake> handshakes() const;
    std::size_t connection_count() const;
    // Waits, bounded by a generous real-time limit for broken tests only, until the frames satisfy
    // `ready`; false when the limit ran out.
    bool wait_until(const std::function<bool(const std::vector<PeerFrame>&)>& ready) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qv::testing
