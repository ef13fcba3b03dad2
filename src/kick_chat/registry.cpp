/*
 * Counts, under one mutex, how many subscriptions each window holds on each channel, and decides
 * from that when a session has to start. A subscribe that finds no running session, or a channel
 * nobody held, answers a generation; the session then checks `wanted` with that number and its end
 * is reported through `session_ended`. Raising the generation retires an older session without any
 * signal to it.
 */
#include "kick_chat/registry.h"

#include "base/unicode_text.h"
#include "base/utf8.h"

namespace qv::kick_chat {

std::string normalize_kick_channel(std::string_view channel) {
    return unicode_lowercase(trim_white_space(channel));
}

Result<std::optional<std::uint64_t>> KickChatRegistry::subscribe(std::string_view window,
                                                                 std::string_view channel) {
    std::string slug = normalize_kick_channel(channel);
    if (slug.empty()) return error("canal vazio");
    std::lock_guard lock(m_mutex);
    auto [found, created] = m_entries.try_emplace(std::move(slug));
    Entry& entry = found->second;
    // With generation 1 running, a second window gets none. If both leave and one returns before
    // that session notices, the empty map makes this a start at generation 2, and `wanted` turns
    // false for 1.
    const bool starts = created || entry.windows.empty() || !entry.session_running;
    if (starts && !created) ++entry.generation;
    ++entry.windows[std::string(window)];
    if (!starts) return std::optional<std::uint64_t>();
    entry.session_running = true;
    return std::optional<std::uint64_t>(entry.generation);
}

void KickChatRegistry::unsubscribe(std::string_view window, std::string_view channel) {
    const std::string slug = normalize_kick_channel(channel);
    std::lock_guard lock(m_mutex);
    auto entry = m_entries.find(slug);
    if (entry == m_entries.end()) return;
    auto held = entry->second.windows.find(std::string(window));
    if (held == entry->second.windows.end()) return;
    // Erasing at the last count keeps zero counts out of the map, so `windows.empty()` means that
    // nobody holds the channel.
    if (held->second <= 1)
        entry->second.windows.erase(held);
    else
        --held->second;
}

void KickChatRegistry::forget_window(std::string_view window) {
    const std::string label(window);
    std::lock_guard lock(m_mutex);
    for (auto& [slug, entry] : m_entries) entry.windows.erase(label);
}

// Looks the name up as given, so the caller must pass the normalised slug: "ABC" would miss the
// entry "abc".
bool KickChatRegistry::wanted(std::string_view channel, std::uint64_t generation) const {
    std::lock_guard lock(m_mutex);
    auto entry = m_entries.find(std::string(channel));
    return entry != m_entries.end() && !entry->second.windows.empty() &&
           entry->second.generation == generation;
}

void KickChatRegistry::session_ended(std::string_view channel, std::uint64_t generation) {
    std::lock_guard lock(m_mutex);
    auto entry = m_entries.find(std::string(channel));
    // A late report from a retired generation is ignored; otherwise it would clear the flag of the
    // newer session and let a duplicate start.
    if (entry != m_entries.end() && entry->second.generation == generation)
        entry->second.session_running = false;
}

std::uint32_t KickChatRegistry::count(std::string_view channel, std::string_view window) const {
    std::lock_guard lock(m_mutex);
    auto entry = m_entries.find(normalize_kick_channel(channel));
    if (entry == m_entries.end()) return 0;
    auto held = entry->second.windows.find(std::string(window));
    return held == entry->second.windows.end() ? 0 : held->second;
}

std::uint64_t KickChatRegistry::generation(std::string_view channel) const {
    std::lock_guard lock(m_mutex);
    auto entry = m_entries.find(normalize_kick_channel(channel));
    return entry == m_entries.end() ? 0 : entry->second.generation;
}

KickChatRegistry& kick_chat_registry() {
    static KickChatRegistry* registry = new KickChatRegistry();
    return *registry;
}

bool kick_channel_wanted(std::string_view channel, std::uint64_t generation) {
    return kick_chat_registry().wanted(channel, generation);
}

void forget_window_kick_subscriptions(std::string_view window) {
    kick_chat_registry().forget_window(window);
}

}  // namespace qv::kick_chat
