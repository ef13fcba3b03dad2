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

}  // namespace qv
