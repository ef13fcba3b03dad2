/*
 * Samples the real-time clock and leaves the rounding to epoch_ms_of.
 */
#include "records/clock.h"

namespace qv::records {

std::int64_t epoch_ms_of(const timespec& instant) {
    // Seconds are widened before multiplying, so a 32-bit time_t cannot overflow.
    return static_cast<std::int64_t>(instant.tv_sec) * 1000 + instant.tv_nsec / 1'000'000;
}

std::int64_t now_epoch_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return epoch_ms_of(now);
}

}  // namespace qv::records
