/*
 * Waits that a stop request can cut short, and a repeating timer built on them.
 */
#include "runtime/task.h"

namespace qv::runtime {

bool sleep_for(std::stop_token stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate never holds, so wait_for gives false either way and the stop token decides the
    // answer.
    return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

LongTask start_timer(std::chrono::milliseconds initial_delay, std::chrono::milliseconds period,
                     std::function<void()> tick) {
    return LongTask([initial_delay, period, tick = std::move(tick)](std::stop_token stop) {
        if (!sleep_for(stop, initial_delay)) return;
        do {
            // The period counts from the end of a tick: a 2 s tick with a 10 s period starts every
            // 12 s.
            tick();
        } while (sleep_for(stop, period));
    });
}

}  // namespace qv::runtime
