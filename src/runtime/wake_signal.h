#pragma once
// A wake-up for a waiting task: a notification given while nobody waits is kept, and the next wait returns
// at once; more notifications before that wait add nothing.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace qv::runtime {

class WakeSignal {
  public:
    void notify() {
        {
            std::lock_guard lock(m_mutex);
            m_pending = true;
        }
        m_woken.notify_one();
    }

    // Waits for a wake-up; false when `stop` was requested first.
    bool wait(std::stop_token stop) {
        std::unique_lock lock(m_mutex);
        if (!m_woken.wait(lock, stop, [this] { return m_pending; })) return false;
        m_pending = false;
        return true;
    }

    // The same with a time limit; false when the time ran out or `stop` came first.
    bool wait_for(std::stop_token stop, std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        if (!m_woken.wait_for(lock, stop, limit, [this] { return m_pending; })) return false;
        m_pending = false;
        return true;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable_any m_woken;
    bool m_pending = false;
};

}  // namespace qv::runtime
