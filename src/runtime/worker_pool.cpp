#include "runtime/worker_pool.h"

#include <algorithm>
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

WorkerPool& shared_pool() {
    // Blocking commands (downloads, probes, network) share the pool, so it is wider than the core count.
    static WorkerPool* pool =
        new WorkerPool(std::max<std::size_t>(16, 4 * std::thread::hardware_concurrency()));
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
