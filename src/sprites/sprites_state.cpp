/*
 * Keeps the two queues of sprite requests and runs the worker that empties them. An id enters
 * `m_queued` with its queue entry and stays there while it is built, until `finish`, which is what
 * refuses duplicates. The worker must therefore pair each `take_next` with a `finish`. All queue
 * state is guarded by one mutex, which is not held during a build.
 */
#include "sprites/sprites_state.h"

#include <algorithm>

#include "shell/events.h"

namespace qv {

bool SpritesState::enqueue(const std::string& item_id, bool background) {
    std::lock_guard lock(m_mutex);
    if (!m_queued.insert(item_id).second) return false;
    (background ? m_background : m_on_demand).push_back(item_id);
    return true;
}

std::optional<std::string> SpritesState::take_next() {
    const auto now = clock->now();
    std::lock_guard lock(m_mutex);
    // Expired holds are dropped here, so the search below need only ask whether an id is held. A
    // live build ending at 100 s holds its id until 105 s; a request at 102 s waits while others
    // pass it.
    std::erase_if(m_held, [&](const auto& held) { return held.second <= now; });
    for (auto* queue : {&m_on_demand, &m_background}) {
        auto ready = std::find_if(queue->begin(), queue->end(),
                                  [&](const std::string& id) { return !m_held.contains(id); });
        if (ready == queue->end()) continue;
        m_current = std::move(*ready);
        queue->erase(ready);
        return m_current;
    }
    return std::nullopt;
}

void SpritesState::finish(const std::string& item_id, bool live) {
    const auto now = clock->now();
    std::lock_guard lock(m_mutex);
    if (m_current == item_id) m_current.reset();
    m_queued.erase(item_id);
    if (live) m_held[item_id] = now + kLiveGap;
}

std::optional<SpritesState::TimePoint> SpritesState::next_release() {
    std::lock_guard lock(m_mutex);
    std::optional<TimePoint> earliest;
    for (const auto& [id, until] : m_held)
        if (m_queued.contains(id) && (!earliest || until < *earliest)) earliest = until;
    return earliest;
}

void SpritesState::release(const std::string& item_id) {
    std::lock_guard lock(m_mutex);
    if (m_current == item_id) return;
    std::erase(m_on_demand, item_id);
    std::erase(m_background, item_id);
    m_queued.erase(item_id);
}

namespace sprites {

bool enqueue_sprite_job(SpritesState& state, const std::string& item_id, bool background) {
    if (!state.enqueue(item_id, background)) return false;
    state.wakeup.notify();
    return true;
}

void request_item_sprites(ManagedStates& states, const std::string& item_id) {
    (void)enqueue_sprite_job(states.get<SpritesState>(), item_id, true);
}

void run_sprite_worker(ManagedStates& states, std::stop_token stop) {
    auto& state = states.get<SpritesState>();
    while (!stop.stop_requested()) {
        auto item_id = state.take_next();
        if (!item_id) {
            if (auto release = state.next_release()) {
                // Rounding up avoids waking just before the hold ends; the 1 ms floor covers a
                // hold that ran out since `take_next`.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*release - state.clock->now());
                (void)state.wakeup.wait_for(stop, std::max(wait, std::chrono::milliseconds(1)));
            } else if (!state.wakeup.wait(stop)) {
                return;
            }
            continue;
        }
        const auto built = build_item_sprites(states, *item_id, state.limits, stop);
        // Finishing before the event lets a request made in reply to it be queued instead of
        // refused as a duplicate.
        state.finish(*item_id, built.live);
        emit_event("sprites://ready", Json{{"id", *item_id}, {"ok", built.ok}});
    }
}

}  // namespace sprites
}  // namespace qv
