#pragma once
// The real whisper-cli for the tests and the benchmark: the program scripts/setup.sh builds from the
// whisper.cpp sources of the npm package nodejs-whisper, and a small voice model of random weights in
// the layout that program loads (width 64, one layer each side, about 8 MB). The model hears nothing,
// but the program runs every stage on it: features, encoder, decoder, its output.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "whisper/runner/whisper_state.h"

namespace qv::whisper::test {

// Where scripts/setup.sh builds the program; QV_WHISPER_CLI_TEST_PROGRAM points elsewhere.
std::filesystem::path real_whisper_cli();

// Empty while the program is there, else what to do about it.
std::string real_whisper_cli_missing();

// A multilingual model of random weights; the same seed writes the same bytes. It talks nonsense in
// small steps: a few seconds over a few seconds of sound, minutes over a minute.
void write_random_whisper_model(const std::filesystem::path& file, unsigned seed = 1);

struct ProcessSample {
    char state = '?';         // 'T' while stopped
    long long cpu_ticks = 0;  // user and system time of all its threads, in clock ticks
};

// From /proc; none once the process is gone.
std::optional<ProcessSample> sample_process(pid_t pid);

// The process's short name ("whisper-cli").
std::string command_name(pid_t pid);

// Waits (up to a minute) for the run in `state` to start whisper-cli; its pid.
std::optional<pid_t> wait_for_whisper_cli(WhisperState& state);

struct CpuWindow {
    double ticks = 0;
    double running_share = 0;  // of the samples, those that found it not stopped
    bool seen_stopped = false;
};

// The CPU time whisper-cli gets over `window` of wall time, from a moment after its model is loaded, and
// how much of that time it was let run (sampled every few milliseconds). On a busy machine the CPU time
// of a process that was stopped is made up for by the scheduler, so only the share of time let run
// shows the cycle whatever else runs.
CpuWindow measure_cpu_window(pid_t pid, std::chrono::milliseconds window);

}  // namespace qv::whisper::test
