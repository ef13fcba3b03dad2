/*
 * Keeps calls in order on a pool of many threads by passing a single turn along. post() spawns a
 * call straight away if the turn is free and queues it otherwise; whoever ends the turn spawns the
 * next in line. run() notes its call in a thread-local pointer, which is how end_turn() finds the
 * lane without an argument.
 */
#include "runtime/ordered_lane.h"

#include <deque>
#include <mutex>
#include <utility>

#include "runtime/worker_pool.h"

namespace qv::runtime {

namespace detail {

struct LaneState {
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    bool turn_taken = false;  // a call holds the turn
};

}  // namespace detail

namespace {

using detail::LaneState;

// The turn of the lane call on this thread; its lane is gone once the turn ended.
struct Turn {
    std::shared_ptr<LaneState> lane;
};

thread_local Turn* t_turn = nullptr;

void run(std::shared_ptr<LaneState> lane, std::function<void()> work);

void start_next(const std::shared_ptr<LaneState>& lane) {
    std::function<void()> next;
    {
        std::lock_guard lock(lane->mutex);
        // The turn is given back under the lock post() tests it with, so a call posted meanwhile
        // cannot be left waiting with nobody to start it.
        if (lane->waiting.empty()) {
            lane->turn_taken = false;
            return;
        }
        next = std::move(lane->waiting.front());
        lane->waiting.pop_front();
    }
    spawn([lane, next = std::move(next)]() mutable { run(std::move(lane), std::move(next)); });
}

void run(std::shared_ptr<LaneState> lane, std::function<void()> work) {
    Turn turn{std::move(lane)};
    Turn* outer = std::exchange(t_turn, &turn);
    work();
    t_turn = outer;
    // The lane is null if the work ended its own turn; starting another call then would put two in
    // the turn.
    if (turn.lane) start_next(turn.lane);
}

}  // namespace

OrderedLane::OrderedLane() : m_state(std::make_shared<LaneState>()) {}

OrderedLane::~OrderedLane() = default;

void OrderedLane::post(std::function<void()> work) {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->turn_taken) {
            m_state->waiting.push_back(std::move(work));
            return;
        }
        m_state->turn_taken = true;
    }
    spawn([lane = m_state, work = std::move(work)]() mutable { run(std::move(lane), std::move(work)); });
}

void end_turn() {
    if (!t_turn || !t_turn->lane) return;
    start_next(std::exchange(t_turn->lane, nullptr));
}

}  // namespace qv::runtime
