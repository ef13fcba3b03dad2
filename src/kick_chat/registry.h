#pragma once
// Which windows want the live chat of which Kick channel. One realtime session runs per channel while
// at least one window holds it; a session stays valid only while the channel's generation is the one
// it was started with, so leaving and subscribing again starts a fresh session and the old one ends at
// its next check. Entries are never removed.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"

namespace qv::kick_chat {

// White space trimmed at both ends, then full Unicode lower-casing.
std::string normalize_kick_channel(std::string_view channel);

class KickChatRegistry {
  public:
    // Counts one subscription of the window. Answers the generation of a session to start, or none
    // when the channel's session already runs; "canal vazio" for a channel of white space only.
    Result<std::optional<std::uint64_t>> subscribe(std::string_view window, std::string_view channel);
    // Removes one subscription of the window; nothing happens when it holds none.
    void unsubscribe(std::string_view window, std::string_view channel);
    // Removes every subscription of the window, whatever its count.
    void forget_window(std::string_view window);
    // The channel (normalised) has windows and is still at this generation.
    bool wanted(std::string_view channel, std::uint64_t generation) const;
    // Told by every session when it ends: a session that ended while its windows still want the
    // channel lets the next subscription start a new one.
    void session_ended(std::string_view channel, std::uint64_t generation);

    // The channel's window count for `window` (0 when none); for tests and diagnostics.
    std::uint32_t count(std::string_view channel, std::string_view window) const;
    std::uint64_t generation(std::string_view channel) const;  // 0 when the channel has no entry

  private:
    struct Entry {
        std::unordered_map<std::string, std::uint32_t> windows;
        std::uint64_t generation = 1;
        bool session_running = false;
    };

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

// The process's registry, created on first use and never destroyed.
KickChatRegistry& kick_chat_registry();

// The process registry's `wanted` and `forget_window`.
bool kick_channel_wanted(std::string_view channel, std::uint64_t generation);
void forget_window_kick_subscriptions(std::string_view window);

}  // namespace qv::kick_chat
