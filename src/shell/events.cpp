#include "shell/events.h"

#include <mutex>

namespace qv {

namespace {
std::mutex g_sink_mutex;
EventSink g_sink;
EventTextSink g_text_sink;
EventLiteralSink g_literal_sink;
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

void emit_event_text(std::string_view name, std::string payload_text) {
    EventTextSink text_sink;
    {
        std::lock_guard lock(g_sink_mutex);
        text_sink = g_text_sink;
    }
    if (text_sink) return text_sink(std::string(name), std::move(payload_text));
    auto payload = parse_json(payload_text);
    if (payload) emit_event(name, std::move(payload).value());
}

EventTextSink set_event_text_sink(EventTextSink sink) {
    std::lock_guard lock(g_sink_mutex);
    std::swap(g_text_sink, sink);
    return sink;
}

void emit_event_literal(std::string_view name, std::string literal_content) {
    EventLiteralSink literal_sink;
    {
        std::lock_guard lock(g_sink_mutex);
        literal_sink = g_literal_sink;
    }
    if (literal_sink) return literal_sink(std::string(name), std::move(literal_content));
    literal_content.insert(0, 1, '"');
    literal_content += '"';
    auto text = parse_json(literal_content);
    if (text && text->is_string()) emit_event_text(name, std::move(text).value().get<std::string>());
}

EventLiteralSink set_event_literal_sink(EventLiteralSink sink) {
    std::lock_guard lock(g_sink_mutex);
    std::swap(g_literal_sink, sink);
    return sink;
}

}  // namespace qv
