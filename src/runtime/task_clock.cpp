/*
 * Supplies the real clock behind TaskClock, and a deadline sum that stops at the end of the
 * clock's range.
 */
#include "runtime/task_clock.h"

#include "runtime/task.h"

namespace qv::runtime {

namespace {

class SystemTaskClock final : public TaskClock {
  public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    bool sleep_for(std::stop_token stop, std::chrono::milliseconds duration) override {
        // Qualified because the plain name would find this method and call itself.
        return runtime::sleep_for(stop, duration);
    }
};

}  // namespace

TaskClock& system_task_clock() {
    static SystemTaskClock clock;
    return clock;
}

TaskClock::TimePoint saturating_add(TaskClock::TimePoint from, std::chrono::seconds duration) {
    using Duration = TaskClock::TimePoint::duration;
    // Whole seconds round the room down: with 10.5 s left, 9 s is added, while 10 s already gives
    // the maximum.
    const auto room = TaskClock::TimePoint::max() - from;
    if (duration.count() <= 0) return from;
    // Compare in seconds first: converting a huge count of seconds to nanoseconds would overflow.
    if (duration >= std::chrono::duration_cast<std::chrono::seconds>(room))
        return TaskClock::TimePoint::max();
    return from + std::chrono::duration_cast<Duration>(duration);
}

}  // namespace qv::runtime
