#include "shell/events.h"

#include <mutex>

namespace qv {

namespace {
std::mutex g_sink_mutex;
EventSink g_sink;
}  // namespace

void emit_event(std::string_view name, Json payload) {
    EventSink sink;
    {
        std::lock_guard lock(g_sink_mutex);
        sink = g_sink;
    }
    if (sink) sink(std::string(name), std::move(payload));
}

EventSink set_event_sink(EventSink sink) {
    std::lock_guard lock(g_sink_mutex);
    std::swap(g_sink, sink);
    return sink;
}

}  // namespace qv
