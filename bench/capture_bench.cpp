// Child output capture against `wc -l` on the same kind of pipe: 100-byte lines written by this
// program itself (run as a child in its generator mode, far faster than either reader), read once by
// wc and once by the spawn loop into a CappedLog. Prints both throughputs, their ratio and the peak
// memory of the capture.
//
//     bench_capture [megabytes]      (default 512; QV_BENCH_CAPTURE_MB works too)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "process/spawn.h"
#include "tools/proc_log.h"

using namespace qv;
using Clock = std::chrono::steady_clock;

namespace {

process::SpawnOptions shell(const std::string& script) {
    process::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    return options;
}

std::string self_path() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string generator(unsigned long long bytes) {
    return "'" + self_path() + "' --generate " + std::to_string(bytes);
}

// Writes `bytes` bytes of 100-byte lines to standard output.
int generate(unsigned long long bytes) {
    std::string block;
    for (int i = 0; i < 655; ++i) block += std::string(99, 'a') + "\n";
    while (bytes > 0) {
        const std::size_t n = bytes < block.size() ? static_cast<std::size_t>(bytes) : block.size();
        const ssize_t put = write(1, block.data(), n);
        if (put <= 0) return 1;
        bytes -= static_cast<unsigned long long>(put);
    }
    return 0;
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0)
        return generate(std::strtoull(argv[2], nullptr, 10));
    unsigned long long megabytes = 512;
    if (const char* env = std::getenv("QV_BENCH_CAPTURE_MB")) megabytes = std::strtoull(env, nullptr, 10);
    if (argc > 1) megabytes = std::strtoull(argv[1], nullptr, 10);
    const unsigned long long bytes = megabytes * 1024 * 1024;

    std::string wc_count;
    auto wc = shell(generator(bytes) + " | wc -l");
    wc.stdout_sink = process::OutputSink::lines([&](std::string line) { wc_count = std::move(line); });
    const auto wc_start = Clock::now();
    if (!process::run_child(std::move(wc))) return 1;
    const double wc_seconds = seconds_since(wc_start);

    const long peak_before = peak_kib();
    tools::CappedLog log;
    unsigned long long lines = 0;
    auto capture = shell(generator(bytes));
    capture.stdout_sink = process::OutputSink::lines([&](std::string line) {
        ++lines;
        tools::push_capped_log_line(log, std::move(line));
    });
    const auto capture_start = Clock::now();
    if (!process::run_child(std::move(capture))) return 1;
    const double capture_seconds = seconds_since(capture_start);
    const std::size_t kept = tools::finish_capped_log(std::move(log)).size();
    const long peak_after = peak_kib();

    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("output: %.0f MiB of 100-byte lines (wc -l counted %s, capture %llu lines, kept %zu bytes)\n",
                mib, wc_count.c_str(), lines, kept);
    std::printf("wc -l:   %.2f s, %.0f MiB/s\n", wc_seconds, mib / wc_seconds);
    std::printf("capture: %.2f s, %.0f MiB/s\n", capture_seconds, mib / capture_seconds);
    std::printf("ratio capture/wc throughput: %.2fx\n", wc_seconds / capture_seconds);
    std::printf("peak memory: %ld KiB before, %ld KiB after (+%ld KiB)\n", peak_before, peak_after,
                peak_after - peak_before);
    return 0;
}
