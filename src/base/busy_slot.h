#pragma once
// One running piece of work of a kind at a time: a second one asked for meanwhile is refused.
//
//     static std::atomic<bool> installing{false};
//     auto slot = BusySlot::take(installing);
//     if (!slot) return error("... em andamento ...");
#include <atomic>
#include <optional>

namespace qv {

class BusySlot {
  public:
    // The slot, or none while another holder keeps it.
    static std::optional<BusySlot> take(std::atomic<bool>& busy) {
        bool expected = false;
        if (!busy.compare_exchange_strong(expected, true)) return std::nullopt;
        return BusySlot(busy);
    }
    BusySlot(BusySlot&& other) noexcept : m_busy(other.m_busy) { other.m_busy = nullptr; }
    BusySlot& operator=(BusySlot&&) = delete;
    BusySlot(const BusySlot&) = delete;
    BusySlot& operator=(const BusySlot&) = delete;
    ~BusySlot() {
        if (m_busy) m_busy->store(false);
    }

  private:
    explicit BusySlot(std::atomic<bool>& busy) : m_busy(&busy) {}
    std::atomic<bool>* m_busy;
};

}  // namespace qv
