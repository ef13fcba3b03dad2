#pragma once
// One realtime chat session per Kick channel: it looks the channel up on Kick's web API to learn its
// chat room, runs one connection attempt after another and reports the state to the windows, pausing
// with an exponential back-off between cycles, until no window wants the channel at its generation.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "kick_chat/sink.h"
#include "net/http_client.h"
#include "runtime/task_clock.h"

namespace qv::kick_chat {

// "Quorvanto/1.31.2 (+https://quorvanto.com)"
std::string kick_chat_user_agent();
// 10 seconds for each whole request and the user agent above; one client serves a whole session.
net::HttpClientOptions kick_http_client_options();

enum class ChatroomLookupKind { Found, NotFound, Refused, Unreachable };

struct KickChatroomLookup {
    ChatroomLookupKind kind = ChatroomLookupKind::Unreachable;
    std::uint64_t chatroom_id = 0;  // for Found
};

// GET /api/v2/channels/{slug percent-encoded} on Kick's web API; Found needs a 2xx JSON object whose
// chatroom.id is a non-negative integer; 404 is NotFound, any other status Refused.
KickChatroomLookup lookup_kick_chatroom(const net::HttpClient& client, std::string_view slug);

// POST of `body` as compact JSON with sorted keys; none for a transport failure, a status outside
// 200-299 or an answer that is not JSON.
std::optional<Json> post_kick_json(const net::HttpClient& client, const std::string& url, const Json& body);

// data.token of the realtime API's guest-token answer when it is a non-empty text.
std::optional<std::string> request_kick_guest_token(const net::HttpClient& client,
                                                    const std::string& client_id);

// The first centrifugo connection's credentials.url when it may be used, else the default address.
std::string request_kick_connection_url(const net::HttpClient& client, const std::string& client_id);

// The built-in address: the configured realtime WebSocket host, path "/connection/websocket".
std::string kick_default_ws_url();

// A credentials url is used only when it is "wss://" on the configured realtime WebSocket host.
bool is_usable_kick_ws_url(std::string_view url);

// The suggested delay when set, else min(2000 << min(attempts - 1, 16), 30000) milliseconds.
std::chrono::milliseconds kick_retry_delay(std::uint32_t attempts,
                                           std::optional<std::chrono::milliseconds> suggested);

// The session's task body; emits only through `sink` and waits only on `clock`.
void run_kick_chat_session(KickChatSink& sink, const std::string& slug, std::uint64_t generation,
                           runtime::TaskClock& clock);

}  // namespace qv::kick_chat
