/*
 * Maps the usage setting to run and pause times, and alternates SIGSTOP and SIGCONT on the child
 * until a stop is requested.
 */
#include "whisper/runner/throttle.h"

#include <signal.h>

#include "runtime/task.h"

namespace qv::whisper {

namespace {

void signal_process(process::RunningChild& child, int signal) {
    // The pid is used only inside the callback: once reaped, its number could belong to another
    // process.
    child.with_live_pid([signal](pid_t pid) { ::kill(pid, signal); });
}

}  // namespace

std::optional<DutyCycle> duty_cycle(ResourceUsage usage) {
    using std::chrono::milliseconds;
    switch (usage) {
        case ResourceUsage::Idle:
            return DutyCycle{milliseconds(66), milliseconds(134)};
        case ResourceUsage::Medium:
            return DutyCycle{milliseconds(100), milliseconds(100)};
        case ResourceUsage::Maximum:
            break;
    }
    return std::nullopt;
}

void throttle_whisper_process(process::RunningChild& child, DutyCycle cycle, std::stop_token stop) {
    // kill() with 0 would signal our own process group.
    if (child.pid() <= 1) return;
    while (!stop.stop_requested()) {
        if (!runtime::sleep_for(stop, cycle.run)) break;
        signal_process(child, SIGSTOP);
        // The result is ignored on purpose: even when cut short, the pause must be followed by
        // SIGCONT.
        runtime::sleep_for(stop, cycle.pause);
        signal_process(child, SIGCONT);
    }
    signal_process(child, SIGCONT);
}

}  // namespace qv::whisper
