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
    std::lock_guard lock(m_mutex);
    auto& queue = m_on_demand.empty() ? m_background : m_on_demand;
    if (queue.empty()) return std::nullopt;
    m_current = std::move(queue.front());
    queue.pop_front();
    return m_current;
}

void SpritesState::finish(const std::string& item_id) {
    std::lock_guard lock(m_mutex);
    if (m_current == item_id) m_current.reset();
    m_queued.erase(item_id);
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
            if (!state.wakeup.wait(stop)) return;
            continue;
        }
        const bool ok = build_sprite_sheets(states, *item_id, state.limits, stop);
        state.finish(*item_id);
        emit_event("sprites://ready", Json{{"id", *item_id}, {"ok", ok}});
    }
}

}  // namespace sprites
}  // namespace qv
