#pragma once
// Runs one piece of work on a thread of its own whenever asked, one run at a time. Asks made while a run
// is under way fold into a single run after it: the last ask is always followed by a whole run that
// starts after it, and runs never overlap, so what a run reads is never older than what the one before
// it read.
//
//     runtime::CoalescingWorker announcer([&] { announce_the_list_as_it_is_now(); });
//     announcer.ask();     // returns at once
//     announcer.drain();   // waits for the run that follows every ask made so far
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::runtime {

class CoalescingWorker {
  public:
    explicit CoalescingWorker(std::function<void()> work);
    // Runs what was asked and not yet run, then ends the thread.
    ~CoalescingWorker();
    CoalescingWorker(const CoalescingWorker&) = delete;
    CoalescingWorker& operator=(const CoalescingWorker&) = delete;

    void ask();
    void drain();

  private:
    void loop();

    std::function<void()> m_work;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_asked = 0;
    std::uint64_t m_done = 0;  // every ask up to this one has had a run start after it
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace qv::runtime
