// Forced moment detection over a 100-hour pulse (12,000 windows) against a 10-hour one (1,200
// windows): the time per window must stay the same, so detection is linear in the windows.
//
//     bench_chat_detect
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "chat_detect/moments.h"
#include "chat_pulse/pulse.h"
#include "timing.h"

using namespace qv;
using bench::fixed;

namespace {

// Lively chat of a few messages a second, a hot minute every twenty minutes.
chat_pulse::ChatPulse generated_pulse(std::size_t windows) {
    chat_pulse::ChatPulse pulse;
    const std::size_t seconds = windows * chat_detect::kWindowSeconds;
    std::minstd_rand random(42);
    std::uniform_int_distribution<std::uint32_t> quiet(0, 4);
    std::uniform_int_distribution<std::uint32_t> hot(15, 40);
    pulse.messages.resize(seconds);
    for (std::size_t s = 0; s < seconds; ++s) pulse.messages[s] = s % 1200 < 60 ? hot(random) : quiet(random);
    pulse.duration = double(seconds);
    return pulse;
}

// Leaves no part of either pulse in the processor's caches, so both sizes start from memory.
void evict_caches() {
    static std::vector<std::uint64_t> sweep(std::size_t{64} << 17);  // 64 MiB
    for (auto& word : sweep) word += 1;
}

// Milliseconds per window of one forced detection from nothing: the quickest of `rounds` single runs,
// each from cold caches, so that neither a busy machine's preemptions nor a pulse that happens to fit
// the cache tilt the figure.
double ms_per_window(const chat_pulse::ChatPulse& pulse, std::size_t windows, int rounds,
                     std::size_t& found) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        evict_caches();
        const auto start = bench::Clock::now();
        chat_detect::MomentsFile file;
        found = chat_detect::find_new_moments(pulse, file, true);
        best = std::min(best, bench::ms_since(start));
    }
    return best / double(windows);
}

}  // namespace

int main() {
    constexpr std::size_t kSmall = 1200;
    constexpr std::size_t kBig = 12000;
    const auto small = generated_pulse(kSmall);
    const auto big = generated_pulse(kBig);
    std::size_t small_found = 0;
    std::size_t big_found = 0;
    // Both sizes in turn, so that neither alone meets a busy machine.
    double small_ms = 1e300;
    double big_ms = 1e300;
    for (int round = 0; round < 3; ++round) {
        small_ms = std::min(small_ms, ms_per_window(small, kSmall, 200, small_found));
        big_ms = std::min(big_ms, ms_per_window(big, kBig, 40, big_found));
    }
    if (small_found == 0 || big_found < small_found) {
        std::fputs("detection found no moments\n", stderr);
        return 1;
    }
    std::printf("moments: %zu in %zu windows, %zu in %zu; %s µs and %s µs a window\n", small_found, kSmall,
                big_found, kBig, fixed(small_ms * 1e3, 3).c_str(), fixed(big_ms * 1e3, 3).c_str());
    std::printf("detect_forced_per_window_12000_vs_1200: ratio %s (aim ≤ 1.25)\n",
                fixed(big_ms / small_ms, 2).c_str());
    return 0;
}
