#pragma once
// The live monitor: a task that, once a pass, notices the recordings of channels that have ended,
// probes the next enabled channel in turn, records it when it has just gone live (or adopts its
// recording started by hand) and tells the interface which channel is probed now and which comes next.
//
//     runtime::LongTask([&states](std::stop_token stop) { run_live_monitor(states, stop); }).detach();
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "runtime/task_clock.h"
#include "shell/states.h"

namespace qv::live_monitor {

inline constexpr const char* kLiveMonitorProgressEvent = "live-monitor://progress";
// A picture older than this is looked up again.
inline constexpr std::int64_t kAvatarMaxAgeSeconds = 604800;

// "live-monitor://progress": {"justChecked","nextUp","secondsUntilNext"}.
struct LiveMonitorProgress {
    std::optional<std::string> just_checked;  // the channel probed in this pass
    std::optional<std::string> next_up;       // the one the next pass would probe
    std::uint32_t seconds_until_next = 60;
};

void emit_live_monitor_progress(const LiveMonitorProgress& progress);

// The monitor's waits and clocks; tests give their own.
struct MonitorSchedule {
    std::chrono::milliseconds first_delay{std::chrono::seconds(3)};
    std::chrono::milliseconds pass_wait{std::chrono::seconds(60)};
    std::chrono::milliseconds probe_limit{std::chrono::seconds(30)};
    runtime::TaskClock* clock = &runtime::system_task_clock();
    // Time stamps of the channels and the local time in recording titles.
    std::function<std::chrono::system_clock::time_point()> wall_clock = [] {
        return std::chrono::system_clock::now();
    };
};

// Waits the first delay, then runs a pass after every wait until `stop` is requested (the app never
// requests it). Needs LiveMonitorState and LibraryState; recordings start through begin_recording.
void run_live_monitor(ManagedStates& states, std::stop_token stop, const MonitorSchedule& schedule = {});

// One pass, on the calling thread.
void run_monitor_pass(ManagedStates& states, const MonitorSchedule& schedule);

}  // namespace qv::live_monitor
