#pragma once
// The pool that runs asynchronous commands and blocking I/O. Work items never outlive the process:
// the pool is never joined, background work simply ends with the process.
#include <cstddef>
#include <functional>

namespace qv::runtime {

// Queues `work` on the shared pool. Safe from any thread.
void spawn(std::function<void()> work);

// Number of threads the shared pool was started with.
std::size_t pool_size();

}  // namespace qv::runtime
