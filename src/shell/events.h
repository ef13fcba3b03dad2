#pragma once
// Events to every open window. Emitting only queues: order is kept, delivery happens on the main loop,
// and an event that cannot be delivered is dropped.
#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace qv {

using EventSink = std::function<void(std::string name, Json payload)>;

// Safe from any thread.
void emit_event(std::string_view name, Json payload);

// Installed once by the desktop layer (or a test); returns the previous sink.
EventSink set_event_sink(EventSink sink);

// The payload as its finished compact JSON text: a large list serialised straight from its records never
// becomes a tree. Without a text sink, the event reaches the ordinary sink parsed.
using EventTextSink = std::function<void(std::string name, std::string payload_text)>;
void emit_event_text(std::string_view name, std::string payload_text);
EventTextSink set_event_text_sink(EventTextSink sink);

// An event carrying a whole state (the library list) as its compact JSON text: each window's page
// fetches the newest text itself, off its main thread, and takes in only the elements that changed.
// Without a state sink it goes on as emit_event_text.
using EventStateSink = std::function<void(std::string name, std::string payload_text)>;
void emit_state_event(std::string_view name, std::string payload_text);
EventStateSink set_state_event_sink(EventStateSink sink);

}  // namespace qv
