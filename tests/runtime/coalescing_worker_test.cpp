/*
 * Checks that a worker folds repeated asks into few runs, sees the newest state and finishes asked
 * work before it is destroyed. The tests hand it a callback, call ask from one or more threads,
 * and use drain to wait for the asked runs before reading what the callback recorded.
 */
#include "runtime/coalescing_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::runtime {
namespace {

// A gate the work waits at: the test sees the run start, then lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool open = false;

    void pass() {
        std::unique_lock lock(mutex);
        // Counted before the wait, so wait_entered can return while this run is still held here.
        ++entered;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void wait_entered(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered >= count; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(CoalescingWorker, AsksMadeDuringARunFoldIntoOneRunAfterIt) {
    Gate gate;
    std::atomic<int> runs = 0;
    CoalescingWorker worker([&] {
        ++runs;
        gate.pass();
    });
    worker.ask();
    gate.wait_entered(1);
    for (int i = 0; i < 5; ++i) worker.ask();
    // The five asks were made while the first run was held, so they share one later run: 1 + 1
    // gives 2. The gate stays open, so that second run passes straight through.
    gate.release();
    worker.drain();
    EXPECT_EQ(runs, 2);
    worker.drain();  // nothing new asked: no run
    EXPECT_EQ(runs, 2);
}

TEST(CoalescingWorker, TheLastAskIsFollowedByARunThatSeesItsChangeAndRunsNeverGoBack) {
    std::atomic<int> value = 0;
    std::vector<int> seen;  // written by the worker's runs only, read after drain
    CoalescingWorker worker([&] { seen.push_back(value.load()); });
    std::vector<std::thread> writers;
    std::mutex order;
    int next = 0;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                {
                    // The increment and the store share one lock, so value climbs in order to 4 *
                    // 200 = 800. Without it a late store could put an older number back.
                    std::lock_guard lock(order);
                    value = ++next;
                }
                worker.ask();
            }
        });
    for (auto& writer : writers) writer.join();
    worker.drain();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 800);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
}

TEST(CoalescingWorker, WhatWasAskedRunsBeforeTheWorkerIsGone) {
    std::atomic<int> runs = 0;
    {
        CoalescingWorker worker([&] { ++runs; });
        // No drain follows: the destructor itself has to wait for this run.
        worker.ask();
    }
    EXPECT_EQ(runs, 1);
    {
        CoalescingWorker idle([&] { ++runs; });
        idle.drain();  // nothing asked: returns at once
    }
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace qv::runtime
