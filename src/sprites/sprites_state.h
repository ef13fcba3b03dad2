#pragma once
// The sprite queue: items asked for by the interface (on demand) and by finished jobs (background),
// built one at a time by a single worker, on-demand items first, each announced with
// "sprites://ready" {id, ok}. Nothing is stored: the queues end with the process. A running
// recording is built at most once every 5 s: a request that comes sooner waits, and other items are
// built meanwhile.
//
//     request_item_sprites(states, id);                        // a job runner, when its item is done
//     runtime::LongTask([&](std::stop_token stop) { run_sprite_worker(states, stop); }).detach();
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "runtime/task_clock.h"
#include "runtime/wake_signal.h"
#include "shell/states.h"
#include "sprites/static_build.h"

namespace qv {

class SpritesState {
  public:
    using TimePoint = runtime::TaskClock::TimePoint;
    static constexpr std::chrono::seconds kLiveGap{5};

    explicit SpritesState(sprites::SpriteRunLimits limits = {}) : limits(limits) {}

    // True when the id was newly queued; an id waiting or being built is never queued twice, and
    // keeps its place in the queue it is in.
    bool enqueue(const std::string& item_id, bool background);
    // The next id to build (on demand first) that is not held, now current; none when there is none.
    std::optional<std::string> take_next();
    // The current build has ended: the id may be queued again. A live build holds it for kLiveGap.
    void finish(const std::string& item_id, bool live = false);
    // When the earliest held id that is waiting may be built; none when no waiting id is held.
    std::optional<TimePoint> next_release();
    // Withdraws a waiting id; the one being built is left alone.
    void release(const std::string& item_id);

    runtime::WakeSignal wakeup;
    sprites::SpriteRunLimits limits;                            // set before the worker starts
    runtime::TaskClock* clock = &runtime::system_task_clock();  // likewise

  private:
    std::mutex m_mutex;
    std::deque<std::string> m_on_demand;
    std::deque<std::string> m_background;
    std::optional<std::string> m_current;
    std::set<std::string> m_queued;
    std::map<std::string, TimePoint> m_held;  // live ids and when they may be built again
};

namespace sprites {

// Queues the id and wakes the worker when it was newly queued.
bool enqueue_sprite_job(SpritesState& state, const std::string& item_id, bool background);
void request_item_sprites(ManagedStates& states, const std::string& item_id);

// The worker: builds queued items one at a time until `stop`.
void run_sprite_worker(ManagedStates& states, std::stop_token stop = {});

}  // namespace sprites
}  // namespace qv
