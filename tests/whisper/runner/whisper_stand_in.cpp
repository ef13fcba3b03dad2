// Stands in for whisper-cli in the transcription tests. What it does comes from the environment:
//   QV_STAND_IN_LOG      file that gets "cwd=<folder>", "wav-bytes=<size of the -f file>", then one
//                        argument per line, then "--"
//   QV_STAND_IN_MODE     "ok" (default), "fail", "fail-with-options" (fails when given --vad or --dtw),
//                        "hang" (announces itself, starts a child, waits to be killed), "burn" or
//                        "work" (QV_STAND_IN_PASSES passes over every sample of the WAV, then as "ok")
//   QV_STAND_IN_FIXTURE  JSON written to "{-of}.json" on success
//   QV_STAND_IN_STDERR   text printed on standard error before failing
//   QV_STAND_IN_READY    file that gets the pid once a hanging run has started its child
//   QV_STAND_IN_BURN_MS  wall time to spin in "burn", then QV_STAND_IN_CPU gets the microseconds it ran
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string value_after(const std::vector<std::string>& args, const std::string& flag) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag) return args[i + 1];
    return {};
}

void log_arguments(const std::vector<std::string>& args) {
    const std::string log = env("QV_STAND_IN_LOG");
    if (log.empty()) return;
    std::ofstream out(log, std::ios::app);
    out << "cwd=" << std::filesystem::current_path().string() << "\n";
    std::error_code failure;
    out << "wav-bytes=" << std::filesystem::file_size(value_after(args, "-f"), failure) << "\n";
    for (const auto& arg : args) out << arg << "\n";
    out << "--\n";
}

bool has(const std::vector<std::string>& args, const std::string& wanted) {
    for (const auto& arg : args)
        if (arg == wanted) return true;
    return false;
}

int fail() {
    std::cerr << env("QV_STAND_IN_STDERR") << std::flush;
    return 10;
}

// Spins for the wall time asked, then writes how much of it the process was running: gaps of more than
// 20 ms between two looks at the clock are time it was stopped (a busy machine's preemption is far
// shorter), so the share does not depend on how many other programs compete for the CPU.
void burn() {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto end = start + std::chrono::milliseconds(std::atoi(env("QV_STAND_IN_BURN_MS").c_str()));
    auto last = start;
    clock::duration awake{};
    volatile unsigned long spin = 0;
    for (auto now = start; now < end; now = clock::now()) {
        if (now - last < std::chrono::milliseconds(20)) awake += now - last;
        last = now;
        for (int i = 0; i < 1000; ++i) spin = spin + 1;
    }
    std::ofstream(env("QV_STAND_IN_CPU"))
        << std::chrono::duration_cast<std::chrono::microseconds>(awake).count();
}

// Work in proportion to the length of the sound, as the real program's.
void work(const std::string& wav) {
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int passes = std::atoi(env("QV_STAND_IN_PASSES").c_str());
    volatile double energy = 0;
    for (int pass = 0; pass < passes; ++pass) {
        double sum = 0;
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
            const double sample =
                static_cast<signed char>(bytes[at + 1]) * 256.0 + static_cast<unsigned char>(bytes[at]);
            sum += sample * sample;
        }
        energy = energy + sum;
    }
}

[[noreturn]] void hang() {
    if (fork() == 0) {
        for (;;) pause();
    }
    std::ofstream(env("QV_STAND_IN_READY")) << getpid();
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    log_arguments(args);
    const std::string mode = env("QV_STAND_IN_MODE");
    if (mode == "fail") return fail();
    if (mode == "fail-with-options" && (has(args, "--vad") || has(args, "--dtw"))) return fail();
    if (mode == "hang") hang();
    if (mode == "burn") burn();
    if (mode == "work") work(value_after(args, "-f"));

    // Progress as the program prints it: segment lines on standard output, percents on standard error.
    std::cout << "[00:00:00.000 --> 00:00:01.000]   Olá\n[00:00:01.000 --> 00:00:02.500]   mundo\n"
              << std::flush;
    std::cerr << "whisper_print_progress_callback: progress =  50\n"
                 "whisper_print_progress_callback: progress = 105\n"
              << std::flush;
    std::ifstream fixture(env("QV_STAND_IN_FIXTURE"));
    const std::string json((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
    std::ofstream(value_after(args, "-of") + ".json") << json;
    return 0;
}
