#pragma once
// Timing shared by the benchmarks: each figure is the best of a few rounds, in milliseconds.
#include <algorithm>
#include <charconv>
#include <chrono>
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

// A figure with `digits` decimals and a decimal point, whatever the locale.
inline std::string fixed(double value, int digits) {
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits).ptr;
    return std::string(text, end);
}

}  // namespace qv::bench
