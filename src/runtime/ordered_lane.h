#pragma once
// Calls that must take their turns in the order they were posted, yet need not wait for one another's
// slow ends: each runs on the worker pool once the one before it has ended its turn, by returning or by
// calling end_turn(). A store save ends the turn once its change is handed over, so the changes of a
// burst keep their order while their disk writes overlap and coalesce (records/group_commit.h).
//
//     runtime::OrderedLane lane;
//     lane.post([] { change_and_save(); });   // starts after every call posted before it took its turn
#include <functional>
#include <memory>

namespace qv::runtime {

namespace detail {
struct LaneState;
}

class OrderedLane {
  public:
    OrderedLane();
    ~OrderedLane();
    OrderedLane(const OrderedLane&) = delete;
    OrderedLane& operator=(const OrderedLane&) = delete;

    // Safe from any thread.
    void post(std::function<void()> work);

  private:
    std::shared_ptr<detail::LaneState>
        m_state;  // shared with the calls in flight, which may outlive the lane
};

// Ends the turn of the lane call running on this thread, so the next call may start; nothing when the
// thread runs no such call or its turn already ended.
void end_turn();

}  // namespace qv::runtime
