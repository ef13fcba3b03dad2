// Forced moment detection over a 100-hour pulse (12,000 windows) against a 10-hour one (1,200
// windows): the time per window must stay the same, so detection is linear in the windows.
//
//     bench_chat_detect
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "chat_detect/moments.h"
#include "chat_pulse/pulse.h"
#include "timing.h"

using namespace qv;
using bench::best_of;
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

// Milliseconds per window of one forced detection from nothing, best of several rounds.
double ms_per_window(const chat_pulse::ChatPulse& pulse, std::size_t windows, int repeats,
                     std::size_t& found) {
    const double ms = best_of(5, [&] {
        for (int i = 0; i < repeats; ++i) {
            chat_detect::MomentsFile file;
            found = chat_detect::find_new_moments(pulse, file, true);
        }
    });
    return ms / double(repeats) / double(windows);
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
        small_ms = std::min(small_ms, ms_per_window(small, kSmall, 20, small_found));
        big_ms = std::min(big_ms, ms_per_window(big, kBig, 2, big_found));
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
