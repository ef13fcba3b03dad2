/*
 * Hands events to replaceable sinks, with a fallback from the most specific to the plainest: state
 * sink, then text sink, then the ordinary sink with parsed JSON. One mutex guards the three slots.
 * With no sink installed at all, an event disappears silently.
 */
#include "shell/events.h"

#include <mutex>
#include <utility>

namespace qv {

namespace {
std::mutex g_sink_mutex;
EventSink g_sink;
EventTextSink g_text_sink;
EventStateSink g_state_sink;

// Sinks are copied out under the lock and called unlocked, so a sink may emit or swap sinks itself.
template <class Sink>
Sink current(const Sink& slot) {
    std::lock_guard lock(g_sink_mutex);
    return slot;
}

template <class Sink>
Sink replace(Sink& slot, Sink sink) {
    std::lock_guard lock(g_sink_mutex);
    // After the swap the parameter holds the old sink. Returning it lets the caller restore it
    // later, and its destruction happens outside the lock.
    std::swap(slot, sink);
    return sink;
}
}  // namespace

void emit_event(std::string_view name, Json payload) {
    const EventSink sink = current(g_sink);
    if (sink) sink(std::string(name), std::move(payload));
}

EventSink set_event_sink(EventSink sink) {
    return replace(g_sink, std::move(sink));
}

void emit_event_text(std::string_view name, std::string payload_text) {
    const EventTextSink text_sink = current(g_text_sink);
    if (text_sink) return text_sink(std::string(name), std::move(payload_text));
    // Parsing is paid for only when no text sink took the event. Text that is not valid JSON is
    // dropped here without an error.
    auto payload = parse_json(payload_text);
    if (payload) emit_event(name, std::move(payload).value());
}

EventTextSink set_event_text_sink(EventTextSink sink) {
    return replace(g_text_sink, std::move(sink));
}

void emit_state_event(std::string_view name, std::string payload_text) {
    const EventStateSink state_sink = current(g_state_sink);
    if (state_sink) return state_sink(std::string(name), std::move(payload_text));
    emit_event_text(name, std::move(payload_text));
}

EventStateSink set_state_event_sink(EventStateSink sink) {
    return replace(g_state_sink, std::move(sink));
}

}  // namespace qv
