#pragma once
// Waiting in tests for work that ends on another thread.
#include <chrono>
#include <functional>
#include <thread>

namespace qv::testing {

// Polls until `done` holds; generous, since a busy machine may be slow. False when it never held.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::seconds limit = std::chrono::seconds(90)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace qv::testing
