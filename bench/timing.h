#pragma once
// Timing shared by the benchmarks: each figure is the best of a few rounds, in milliseconds.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>

namespace qv::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <class F>
double best_of(int rounds, F run) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        run();
        best = std::min(best, ms_since(start));
    }
    return best;
}

// Each side's best and summed time over the rounds of take_turns, in milliseconds.
struct SideTimes {
    double best = 1e300;
    double total = 0;
};

// Runs the sides of a comparison in turns, round after round (A B A B ...), so that a slower moment of
// the machine falls on all of them rather than on whichever ran first. Each side times itself and
// answers its milliseconds, or a negative value when it failed; nothing is answered then.
template <class... Sides>
std::optional<std::array<SideTimes, sizeof...(Sides)>> take_turns(int rounds, Sides&&... sides) {
    std::array<SideTimes, sizeof...(Sides)> times{};
    for (int round = 0; round < rounds; ++round) {
        std::size_t index = 0;
        const bool ran = ([&] {
            const double ms = sides();
            if (ms < 0) return false;
            times[index].best = std::min(times[index].best, ms);
            times[index].total += ms;
            ++index;
            return true;
        }() && ...);
        if (!ran) return std::nullopt;
    }
    return times;
}

// A figure with `digits` decimals and a decimal point, whatever the locale.
inline std::string fixed(double value, int digits) {
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits).ptr;
    return std::string(text, end);
}

}  // namespace qv::bench
