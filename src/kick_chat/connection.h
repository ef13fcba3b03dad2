#pragma once
// One connection attempt of a chat session: a guest token and the WebSocket address from Kick's
// realtime API, then the Centrifugo client protocol in its JSON form over the socket: connect, join
// the chat room's channel, keep the token fresh, answer the server's pings, watch for silence and hand
// every publication to the sink. It ends when the socket ends, when something fails, or when no window
// wants the channel any more.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "kick_chat/sink.h"
#include "net/http_client.h"
#include "runtime/task_clock.h"

namespace qv::kick_chat {

// What a received message asks for, executed in order.
struct KickConnectionAction {
    enum class Kind { Send, Envelope, Subscribed, SetPing, SetTtl, Fail };
    Kind kind = Kind::Fail;
    std::string text{};         // Send: the message; Envelope: the event
    std::string data{};         // Envelope: the data as JSON text
    std::uint64_t seconds = 0;  // SetPing, SetTtl
};

// The command numbers of one attempt.
struct KickCommandIds {
    std::uint64_t counter = 1;  // id of the last command sent
    std::uint64_t connect = 1;
    std::uint64_t refresh = 0;  // 0 before the first refresh
};

// {"connect":{"name":"quorvanto","token":…},"id":1}
std::string kick_connect_command(const std::string& token);
// {"id":…,"subscribe":{"channel":"chatrooms.{chatroom}.v2"}}
std::string kick_subscribe_command(std::uint64_t id, std::uint64_t chatroom_id);
// {"id":…,"refresh":{"token":…}}
std::string kick_refresh_command(std::uint64_t id, const std::string& token);

// Received messages are read into nlohmann's plain JSON, whose objects keep their keys sorted.
using SortedJson = nlohmann::json;

// The event and the data text of a publication's data: an object with a text "event" and any "data"
// (a text passes unchanged, other values become compact JSON with sorted keys).
std::optional<std::pair<std::string, std::string>> build_kick_envelope(const SortedJson& value);

// Reads one received text; a subscribe it sends takes the next command number from `ids`.
std::vector<KickConnectionAction> classify_kick_message(std::string_view text, KickCommandIds& ids,
                                                        std::uint64_t chatroom_id);

enum class KickAttemptEnd { Clean, Failed };

struct KickAttempt {
    KickChatSink& sink;
    const std::string& slug;
    std::uint64_t chatroom_id;
    std::uint64_t generation;
    const net::HttpClient& client;
    runtime::TaskClock& clock;
    bool& connected;  // set once Kick confirms the chat-room subscription
};

KickAttemptEnd run_kick_chat_connection(const KickAttempt& attempt);

}  // namespace qv::kick_chat
