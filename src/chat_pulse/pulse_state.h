#pragma once
// The chat pulses of all items, kept up to date while chat is captured: a cache in memory, the
// chat-pulse task that refreshes queued items off the main thread, and "chat-pulse://ready".
//
//     update_chat_pulse(states, id, records, bytes);   // the chat store, right after its append
//     queue_chat_pulse(states.get<PulseState>(), id);  // readers that want a refresh soon
//     std::optional<ChatPulse> pulse = refresh_chat_pulse(states, id);
//
// Each item has a lock of its own around reading, folding and putting the pulse back, so an append
// folded by one caller is never folded again by another.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "base/json.h"
#include "chat_pulse/pulse.h"
#include "runtime/task_clock.h"
#include "runtime/wake_signal.h"
#include "shell/states.h"

namespace qv {

struct PulseState {
    using TimePoint = runtime::TaskClock::TimePoint;

    runtime::WakeSignal wake;

    std::mutex pulses_mutex;
    std::map<std::string, chat_pulse::ChatPulse> pulses;

    std::mutex saved_mutex;
    std::map<std::string, TimePoint> saved_at;  // last write of "chat-pulse.json"

    std::mutex emitted_mutex;
    std::map<std::string, TimePoint> emitted_at;  // last "chat-pulse://ready" of an append

    std::mutex queue_mutex;
    std::deque<std::string> queue;
    std::set<std::string> queued;

    std::mutex item_locks_mutex;
    std::map<std::string, std::shared_ptr<std::mutex>> item_locks;

    // Throttles read this clock; tests give their own.
    runtime::TaskClock* clock = &runtime::system_task_clock();

    // Moment detection, installed at start-up: told of every append folded on the main thread (with
    // the pulse's duration), and run over the pulse the task or the recording's last pass brought up
    // to date.
    std::function<void(const std::string& item_id, double duration)> after_append;
    std::function<void(const std::string& item_id, const chat_pulse::ChatPulse& pulse, bool forced)>
        detect_moments;
};

namespace chat_pulse {

inline constexpr std::chrono::seconds kSaveInterval{30};
inline constexpr std::chrono::seconds kReadyInterval{10};

// After an append of `records` (`bytes` long) to the item's "chat.jsonl". Cheap enough for the main
// thread: the records are folded into the cached pulse only when they are exactly the log's unread
// end; any other case (no cached pulse, another pass under way, a log changed meanwhile) queues the
// item for the task. The file is written off the main thread, at most every 30 s; "chat-pulse://ready"
// goes out at most every 10 s.
void update_chat_pulse(ManagedStates& states, const std::string& item_id, const std::vector<Json>& records,
                       std::uint64_t bytes);

// The item's pulse brought up to date with its chat log (a new one when it has none), saved when
// anything was read; none when the item has no folder.
std::optional<ChatPulse> refresh_chat_pulse(ManagedStates& states, const std::string& item_id);

// refresh_chat_pulse for an item whose pulse is cached or saved; none for any other (nothing made).
std::optional<ChatPulse> known_chat_pulse(ManagedStates& states, const std::string& item_id);

// A copy of the item's cached pulse, if any; nothing is read.
std::optional<ChatPulse> cached_chat_pulse(PulseState& state, const std::string& item_id);

// The recording's last pass: fold what is left, save whatever the throttle, detect moments (forced),
// then forget the item.
void finish_chat_pulse(ManagedStates& states, const std::string& item_id);

// Asks the task to refresh the item; an item already waiting is not queued twice.
void queue_chat_pulse(PulseState& state, const std::string& item_id);

// Drops the item's cached pulse and its save and announcement times.
void forget_chat_pulse(PulseState& state, const std::string& item_id);

// Refreshes the oldest queued item and announces it; false when nothing was queued.
bool run_next_chat_pulse(ManagedStates& states);

// The chat-pulse task: serves the queue one item at a time until `stop`.
void run_chat_pulse_task(ManagedStates& states, std::stop_token stop);

}  // namespace chat_pulse

}  // namespace qv
