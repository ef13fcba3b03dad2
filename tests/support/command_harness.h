#pragma once
// Calls command rows through the real dispatcher, as the bridge does, and records every event emitted
// meanwhile.
//
//     CommandHarness harness(shell_commands());
//     auto answer = harness.call("save_file_bytes", {{"path", p}, {"bytes", {1, 2}}});
//     auto events = harness.take_events();
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/dispatcher.h"
#include "shell/events.h"

namespace qv::testing {

class CommandHarness {
  public:
    explicit CommandHarness(std::vector<CommandDef> rows) : dispatcher(states, std::move(rows)) {
        m_previous_sink = set_event_sink([this](std::string name, Json payload) {
            std::lock_guard lock(m_events_mutex);
            m_events.emplace_back(std::move(name), std::move(payload));
        });
    }
    ~CommandHarness() { set_event_sink(m_previous_sink); }
    CommandHarness(const CommandHarness&) = delete;
    CommandHarness& operator=(const CommandHarness&) = delete;

    // Waits for the answer of sync and async rows alike; an unknown name answers the dispatcher's text.
    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        std::promise<Result<Json>> answered;
        auto future = answered.get_future();
        Invocation invocation{name, std::move(payload), "main",
                              Reply([&](Result<Json> r) { answered.set_value(std::move(r)); })};
        if (!dispatcher.handle_invoke(std::move(invocation))) return error(command_not_found_text(name));
        return future.get();
    }

    std::vector<std::pair<std::string, Json>> take_events() {
        std::lock_guard lock(m_events_mutex);
        return std::exchange(m_events, {});
    }

    ManagedStates states;
    Dispatcher dispatcher;

  private:
    EventSink m_previous_sink;
    std::mutex m_events_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
};

}  // namespace qv::testing
