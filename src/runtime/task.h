#pragma once
// Long-running tasks own a std::jthread and stop through its stop token.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qv::runtime {

class LongTask {
  public:
    LongTask() = default;
    explicit LongTask(std::function<void(std::stop_token)> body) : m_thread(std::move(body)) {}

    void request_stop() { m_thread.request_stop(); }
    bool joinable() const { return m_thread.joinable(); }
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }
    // Lets the task run on after its owner is gone (background tasks that end with the process).
    void detach() { m_thread.detach(); }
    std::stop_token stop_token() const { return m_thread.get_stop_token(); }

  private:
    std::jthread m_thread;
};

// Sleeps for `duration` or until `stop` is requested; true when the full time passed.
bool sleep_for(std::stop_token stop, std::chrono::milliseconds duration);

// Calls `tick` every `period` on its own thread until stopped; the first call comes after `initial_delay`.
LongTask start_timer(std::chrono::milliseconds initial_delay, std::chrono::milliseconds period,
                     std::function<void()> tick);

}  // namespace qv::runtime
