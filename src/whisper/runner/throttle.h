#pragma once
// Keeping whisper-cli to a share of the CPU: it runs for a while, is stopped (SIGSTOP) for a while, and
// goes on (SIGCONT). Niceness would not help: whisper-cli takes every core, and a lower priority still
// lets it fill idle ones and heat the machine.
#include <chrono>
#include <optional>
#include <stop_token>

#include "process/spawn.h"
#include "whisper/runner/options.h"

namespace qv::whisper {

struct DutyCycle {
    std::chrono::milliseconds run{0};
    std::chrono::milliseconds pause{0};
};

// idle 66/134 ms (a third), medium 100/100 ms (a half), maximum none.
std::optional<DutyCycle> duty_cycle(ResourceUsage usage);

// The cycle until `stop` is requested, then one last SIGCONT so the program never stays stopped. The
// signals go to the process itself, never its group, and only while the process module holds it
// unreaped. A pid of 0 or 1 gets no cycle.
void throttle_whisper_process(process::RunningChild& child, DutyCycle cycle, std::stop_token stop);

}  // namespace qv::whisper
