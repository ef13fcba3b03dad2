/*
 * Keeps one generation and one stop source per video id behind a single mutex, so that starts,
 * stops and the tasks' checks may come from different threads. start hands out both values;
 * is_current later compares the generation it is given with the stored one.
 */
#include "youtube_signaler/registry.h"

namespace qv::youtube_signaler {

SignalerTicket SignalerRegistry::start(const std::string& video_id) {
    std::lock_guard lock(m_mutex);
    Entry& entry = m_entries[video_id];
    // Callbacks registered on the old token run inside this call with the mutex held, so none of
    // them may call the registry.
    entry.stop.request_stop();
    entry.stop = std::stop_source();
    entry.generation += 1;
    return {entry.generation, entry.stop.get_token()};
}

void SignalerRegistry::stop(std::string_view video_id) {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(std::string(video_id));
    if (found == m_entries.end()) return;
    found->second.stop.request_stop();
    m_entries.erase(found);
}

bool SignalerRegistry::is_current(std::string_view video_id, std::uint64_t generation) const {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(std::string(video_id));
    return found != m_entries.end() && found->second.generation == generation;
}

std::uint64_t SignalerRegistry::generation(std::string_view video_id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(std::string(video_id));
    return found == m_entries.end() ? 0 : found->second.generation;
}

SignalerRegistry& signaler_registry() {
    static SignalerRegistry* registry = new SignalerRegistry();
    return *registry;
}

}  // namespace qv::youtube_signaler
