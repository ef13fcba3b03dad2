#pragma once
// The time a background task reads and waits on, behind one interface so that tests can run hours of a
// schedule (polling intervals, five-hour refreshes) at once and see every wait that was asked for.
#include <chrono>
#include <stop_token>

namespace qv::runtime {

class TaskClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~TaskClock() = default;
    // Monotonic.
    virtual TimePoint now() = 0;
    // Waits `duration` or until `stop` is requested; true when the full time passed.
    virtual bool sleep_for(std::stop_token stop, std::chrono::milliseconds duration) = 0;
};

// The steady clock and real sleeps; shared by every task of the process.
TaskClock& system_task_clock();

// `from + duration`, held at the clock's last representable instant instead of overflowing.
TaskClock::TimePoint saturating_add(TaskClock::TimePoint from, std::chrono::seconds duration);

}  // namespace qv::runtime
