/*
 * Two counters under one mutex carry the exchange: callers raise m_asked, the thread brings m_done
 * up to it, and one condition variable wakes both sides.
 */
#include "runtime/coalescing_worker.h"

namespace qv::runtime {

// The thread may enter loop() at once, so it starts last, once the other members exist.
CoalescingWorker::CoalescingWorker(std::function<void()> work)
    : m_work(std::move(work)), m_thread([this] { loop(); }) {}

CoalescingWorker::~CoalescingWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CoalescingWorker::ask() {
    {
        std::lock_guard lock(m_mutex);
        ++m_asked;
    }
    m_changed.notify_all();
}

void CoalescingWorker::drain() {
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_asked;
    m_changed.wait(lock, [&] { return m_done >= target; });
}

void CoalescingWorker::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_asked > m_done || m_stopping; });
        if (m_asked == m_done) return;  // stopping with nothing left to run
        // Taken before the run: if 3 asks are seen and 2 more arrive during the work, m_done
        // becomes 3 and another run covers 4 and 5.
        const std::uint64_t covered = m_asked;
        lock.unlock();
        m_work();
        lock.lock();
        m_done = covered;
        m_changed.notify_all();
    }
}

}  // namespace qv::runtime
