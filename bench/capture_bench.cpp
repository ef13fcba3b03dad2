// Child output capture against `wc -l` on the same kind of pipe: 100-byte lines written by this
// program itself (run as a child in its generator mode, far faster than either reader), read by wc and
// by the spawn loop into a CappedLog. The output is cut into rounds that the two readers take in turns,
// so that a slower moment of the machine falls on both. Prints both throughputs, their ratio and the
// peak memory of the capture.
//
//     bench_capture [megabytes]      (default 512; QV_BENCH_CAPTURE_MB works too)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "process/spawn.h"
#include "timing.h"
#include "tools/proc_log.h"

using namespace qv;

namespace {

constexpr int kRounds = 8;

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0)
        return generate(std::strtoull(argv[2], nullptr, 10));
    unsigned long long megabytes = 512;
    if (const char* env = std::getenv("QV_BENCH_CAPTURE_MB")) megabytes = std::strtoull(env, nullptr, 10);
    if (argc > 1) megabytes = std::strtoull(argv[1], nullptr, 10);
    const unsigned long long bytes = megabytes * 1024 * 1024;
    const unsigned long long per_round = bytes / kRounds / 100 * 100;  // whole lines, as wc counts them

    unsigned long long wc_lines = 0;
    const auto count_with_wc = [&]() -> double {
        std::string counted;
        auto wc = shell(generator(per_round) + " | wc -l");
        wc.stdout_sink = process::OutputSink::lines([&](std::string line) { counted = std::move(line); });
        const auto start = bench::Clock::now();
        if (!process::run_child(std::move(wc))) return -1;
        const double ms = bench::ms_since(start);
        wc_lines += std::strtoull(counted.c_str(), nullptr, 10);
        return ms;
    };
    unsigned long long lines = 0;
    std::size_t kept = 0;
    const auto capture_into_log = [&]() -> double {
        tools::CappedLog log;
        auto capture = shell(generator(per_round));
        capture.stdout_sink = process::OutputSink::lines([&](std::string line) {
            ++lines;
            tools::push_capped_log_line(log, std::move(line));
        });
        const auto start = bench::Clock::now();
        if (!process::run_child(std::move(capture))) return -1;
        const double ms = bench::ms_since(start);
        kept = tools::finish_capped_log(std::move(log)).size();
        return ms;
    };

    const long peak_before = peak_kib();
    const auto times = bench::take_turns(kRounds, count_with_wc, capture_into_log);
    if (!times) return 1;
    const long peak_after = peak_kib();

    const double mib = static_cast<double>(per_round) * kRounds / (1024.0 * 1024.0);
    const double wc_seconds = (*times)[0].total / 1000.0, capture_seconds = (*times)[1].total / 1000.0;
    std::printf(
        "output: %s MiB of 100-byte lines in %d rounds per reader (wc -l counted %llu, capture %llu lines, "
        "kept %zu bytes of the last)\n",
        bench::fixed(mib, 0).c_str(), kRounds, wc_lines, lines, kept);
    std::printf("wc -l:   %s s, %s MiB/s\n", bench::fixed(wc_seconds, 2).c_str(),
                bench::fixed(mib / wc_seconds, 0).c_str());
    std::printf("capture: %s s, %s MiB/s\n", bench::fixed(capture_seconds, 2).c_str(),
                bench::fixed(mib / capture_seconds, 0).c_str());
    std::printf("peak memory: %ld KiB before, %ld KiB after (+%ld KiB)\n", peak_before, peak_after,
                peak_after - peak_before);
    // At least half of wc's throughput: the capture takes at most twice wc's time.
    std::printf("capture_vs_wc: ratio %s (aim ≤ 2)\n", bench::fixed(capture_seconds / wc_seconds, 2).c_str());
    return 0;
}
