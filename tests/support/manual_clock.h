#pragma once
// A task clock for tests: every wait a task asks for is recorded, and the time moves only by those
// waits. Running freely, each wait passes at once; stepped, each one waits until the test releases it,
// so a test can look at the world between two steps of a schedule of hours.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <vector>

#include "runtime/task_clock.h"

namespace qv::testing {

class ManualClock final : public runtime::TaskClock {
  public:
    enum class Mode { Free, Stepped };

    explicit ManualClock(Mode mode = Mode::Free) : m_mode(mode) {}

    TimePoint now() override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }

    bool sleep_for(std::stop_token stop, std::chrono::milliseconds duration) override {
        std::unique_lock lock(m_mutex);
        m_sleeps.push_back(duration);
        const std::size_t ticket = m_sleeps.size();
        m_active = ticket;
        m_changed.notify_all();
        const bool released = m_mode != Mode::Stepped || m_changed.wait(lock, stop, [&] {
            return m_mode != Mode::Stepped || m_released >= ticket;
        });
        if (m_active == ticket) m_active = 0;
        m_changed.notify_all();
        if (!released) return false;
        if (stop.stop_requested()) return false;
        m_now += duration;
        return true;
    }

    // Waits until at least `count` waits have begun and gives all of them. A generous real-time bound
    // only keeps a broken test from hanging.
    std::vector<std::chrono::milliseconds> wait_for_sleeps(std::size_t count) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_sleeps.size() >= count; })) {
            std::fprintf(stderr, "ManualClock: %zu waits expected, %zu seen\n", count, m_sleeps.size());
            std::abort();
        }
        return m_sleeps;
    }

    // Lets the oldest wait that has not been released yet end (now or when it begins).
    void release() {
        std::lock_guard lock(m_mutex);
        ++m_released;
        m_changed.notify_all();
    }

    // Stepped: waits until a wait is blocked that has not been released yet and answers its length.
    // A wait that something else interrupted no longer counts.
    std::chrono::milliseconds next_wait() {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_active > m_released; })) {
            std::fprintf(stderr, "ManualClock: no wait began\n");
            std::abort();
        }
        return m_sleeps[m_active - 1];
    }

    // Stepped: lets the wait that next_wait() saw end, and with it every earlier one.
    void release_active() {
        std::lock_guard lock(m_mutex);
        if (m_active > m_released) m_released = m_active;
        m_changed.notify_all();
    }

    // Stepped: lets every wait that has begun end, and every later one too (for tear-down).
    void release_forever() {
        std::lock_guard lock(m_mutex);
        m_mode = Mode::Free;
        m_changed.notify_all();
    }

    std::vector<std::chrono::milliseconds> sleeps() {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }

  private:
    Mode m_mode;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    TimePoint m_now{};
    std::vector<std::chrono::milliseconds> m_sleeps;
    std::size_t m_released = 0;
    std::size_t m_active = 0;  // the ticket of the wait now blocked, 0 when none
};

}  // namespace qv::testing
