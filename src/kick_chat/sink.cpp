/*
 * Turns a session's reports into application events. The sink forwards each call to an emit
 * function, which has a JSON payload built and passes it to `emit_event` under the matching event
 * name. Nothing is stored between calls.
 */
#include "kick_chat/sink.h"

#include "shell/events.h"

namespace qv::kick_chat {

namespace {

class AppSink final : public KickChatSink {
  public:
    void envelope(std::string channel, std::string event, std::string data) override {
        emit_kick_chat_envelope(std::move(channel), std::move(event), std::move(data));
    }
    void status(std::string channel, bool connected, std::optional<std::string> problem) override {
        emit_kick_chat_status(channel, connected, problem);
    }
};

}  // namespace

Json kick_chat_status_json(const std::string& channel, bool connected,
                           const std::optional<std::string>& problem) {
    // A missing problem is written as null instead of being left out, so the payload has the same
    // three keys in each case, as in connected false with problem null after a connection ended.
    return Json{{"channel", channel},
                {"connected", connected},
                {"problem", problem ? Json(*problem) : Json(nullptr)}};
}

Json kick_chat_envelope_json(std::string channel, std::string event, std::string data) {
    Json payload = Json::object();
    payload["channel"] = std::move(channel);
    payload["event"] = std::move(event);
    payload["data"] = std::move(data);
    return payload;
}

void emit_kick_chat_status(const std::string& channel, bool connected,
                           const std::optional<std::string>& problem) {
    emit_event(kKickChatStatusEvent, kick_chat_status_json(channel, connected, problem));
}

void emit_kick_chat_envelope(std::string channel, std::string event, std::string data) {
    emit_event(kKickChatEnvelopeEvent,
               kick_chat_envelope_json(std::move(channel), std::move(event), std::move(data)));
}

KickChatSink& app_kick_chat_sink() {
    // Initialised once even if threads race here, and still valid for worker threads while the
    // process exits.
    static AppSink* sink = new AppSink();
    return *sink;
}

}  // namespace qv::kick_chat
