/*
 * Numbers each handed-over text with a ticket and lets the waiting threads do the disk writes.
 * hand_over replaces the pending text; wait writes the newest one, or sleeps while another thread
 * writes. m_mutex guards the shared counters, and failures are looked up by ticket range.
 */
#include "records/group_commit.h"

namespace qv::records {

namespace {
// Waiters wake right after their write; older failures are long read.
constexpr std::size_t kKeptFailures = 64;
}  // namespace

std::uint64_t GroupCommit::hand_over(std::shared_ptr<const std::string> text) {
    std::lock_guard lock(m_mutex);
    m_pending = std::move(text);  // an older text still waiting is carried by this one
    return ++m_handed;
}

void GroupCommit::write_newest(std::unique_lock<std::mutex>& lock) {
    m_writing = true;
    const auto text = std::move(m_pending);
    // With m_written at 3 and m_handed at 6, this write answers for tickets 4 to 6. Both ends are
    // taken before unlocking, because hand_over may raise m_handed during the write.
    const std::uint64_t first = m_written + 1;
    const std::uint64_t last = m_handed;
    lock.unlock();
    auto written = m_write(*text);
    lock.lock();
    if (!written) {
        m_failures.push_back({first, last, std::move(written).error()});
        if (m_failures.size() > kKeptFailures) m_failures.pop_front();
    }
    m_written = last;
    m_writing = false;
    m_written_cv.notify_all();
}

Result<void> GroupCommit::wait(std::uint64_t ticket) {
    std::unique_lock lock(m_mutex);
    while (m_written < ticket) {
        if (!m_writing)
            write_newest(lock);
        else
            m_written_cv.wait(lock);
    }
    for (const auto& failure : m_failures)
        if (failure.first <= ticket && ticket <= failure.last) return failure.error;
    return {};
}

void GroupCommit::drain() {
    (void)wait(last_handed());
}

std::uint64_t GroupCommit::last_handed() {
    std::lock_guard lock(m_mutex);
    return m_handed;
}

}  // namespace qv::records
