#pragma once
// The sprite queue: items asked for by the interface (on demand) and by finished jobs (background),
// built one at a time by a single worker, on-demand items first, each announced with
// "sprites://ready" {id, ok}. Nothing is stored: the queues end with the process.
//
//     request_item_sprites(states, id);                        // a job runner, when its item is done
//     runtime::LongTask([&](std::stop_token stop) { run_sprite_worker(states, stop); }).detach();
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "runtime/wake_signal.h"
#include "shell/states.h"
#include "sprites/static_build.h"

namespace qv {

class SpritesState {
  public:
    explicit SpritesState(sprites::SpriteRunLimits limits = {}) : limits(limits) {}

    // True when the id was newly queued; an id waiting or being built is never queued twice, and
    // keeps its place in the queue it is in.
    bool enqueue(const std::string& item_id, bool background);
    // The next id to build (on demand first), now current; none when both queues are empty.
    std::optional<std::string> take_next();
    // The current build has ended: the id may be queued again.
    void finish(const std::string& item_id);
    // Withdraws a waiting id; the one being built is left alone.
    void release(const std::string& item_id);

    runtime::WakeSignal wakeup;
    sprites::SpriteRunLimits limits;  // set before the worker starts

  private:
    std::mutex m_mutex;
    std::deque<std::string> m_on_demand;
    std::deque<std::string> m_background;
    std::optional<std::string> m_current;
    std::set<std::string> m_queued;
};

namespace sprites {

// Queues the id and wakes the worker when it was newly queued.
bool enqueue_sprite_job(SpritesState& state, const std::string& item_id, bool background);
void request_item_sprites(ManagedStates& states, const std::string& item_id);

// The worker: builds queued items one at a time until `stop`.
void run_sprite_worker(ManagedStates& states, std::stop_token stop = {});

}  // namespace sprites
}  // namespace qv
