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

// The payload's compact JSON text as it stands between the quotes of a string literal
// (records::Layout::CompactLiteral): the window's queue takes it as it is, so a large payload is escaped
// once, while it is written. Without a literal sink it is read back and goes on as emit_event_text.
using EventLiteralSink = std::function<void(std::string name, std::string literal_content)>;
void emit_event_literal(std::string_view name, std::string literal_content);
EventLiteralSink set_event_literal_sink(EventLiteralSink sink);

}  // namespace qv
