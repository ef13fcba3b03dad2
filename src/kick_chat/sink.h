#pragma once
// How a chat session reports: every publication as "kick-chat://envelope" {channel, event, data} and
// its connection state as "kick-chat://status" {channel, connected, problem}, to every open window.
#include <optional>
#include <string>

#include "base/json.h"

namespace qv::kick_chat {

inline constexpr const char* kKickChatStatusEvent = "kick-chat://status";
inline constexpr const char* kKickChatEnvelopeEvent = "kick-chat://envelope";

// May be called from any worker thread.
class KickChatSink {
  public:
    virtual ~KickChatSink() = default;
    virtual void envelope(std::string channel, std::string event, std::string data) = 0;
    // `problem`: "missing", "blocked" or "unreachable".
    virtual void status(std::string channel, bool connected, std::optional<std::string> problem) = 0;
};

Json kick_chat_status_json(const std::string& channel, bool connected,
                           const std::optional<std::string>& problem);
Json kick_chat_envelope_json(std::string channel, std::string event, std::string data);

void emit_kick_chat_status(const std::string& channel, bool connected,
                           const std::optional<std::string>& problem);
void emit_kick_chat_envelope(std::string channel, std::string event, std::string data);

// The application's sink: the two events above.
KickChatSink& app_kick_chat_sink();

}  // namespace qv::kick_chat
