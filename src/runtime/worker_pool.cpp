#include "runtime/worker_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qv::runtime {

namespace {

class WorkerPool {
  public:
    explicit WorkerPool(std::size_t threads) : m_size(threads) {
        for (std::size_t i = 0; i < threads; ++i) std::thread([this] { work_loop(); }).detach();
    }

    void push(std::function<void()> work) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(work));
        }
        m_wake.notify_one();
    }

    std::size_t size() const { return m_size; }

  private:
    void work_loop() {
        // A woken worker would otherwise take over the CPU of the thread that queued its work, often
        // the window's main thread, for as long as the work runs; batch threads never preempt on wake-up.
        // Threads started from here inherit it; children go back to normal scheduling (process/spawn).
        sched_param none{};
        (void)sched_setscheduler(0, SCHED_BATCH, &none);
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty(); });
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            work();
        }
    }

    std::size_t m_size;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
};

std::atomic<WorkerPool*> g_pool{nullptr};
std::mutex g_pool_start;

WorkerPool& shared_pool() {
    if (WorkerPool* pool = g_pool.load()) return *pool;
    std::lock_guard lock(g_pool_start);
    if (WorkerPool* pool = g_pool.load()) return *pool;
    // Threads do not survive fork: a forked child that runs work (a test's death test) starts its own.
    static const bool forgotten_on_fork =
        ::pthread_atfork(nullptr, nullptr, [] { g_pool.store(nullptr); }) == 0;
    (void)forgotten_on_fork;
    // Blocking commands (downloads, probes, network) share the pool, so it is wider than the core count.
    auto* pool = new WorkerPool(std::max<std::size_t>(16, 4 * std::thread::hardware_concurrency()));
    g_pool.store(pool);
    return *pool;
}

}  // namespace

void spawn(std::function<void()> work) {
    shared_pool().push(std::move(work));
}

std::size_t pool_size() {
    return shared_pool().size();
}

}  // namespace qv::runtime
