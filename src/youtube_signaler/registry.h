#pragma once
// Which video ids the push signaller listens for. Each start gives the id a new generation and a new
// stop token; the task started with them is current while the id still holds that generation. A
// superseding start or a stop fires the old token, so the old task ends at once, waits and open
// long-polls included.
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv::youtube_signaler {

struct SignalerTicket {
    std::uint64_t generation = 0;
    std::stop_token stop;
};

class SignalerRegistry {
  public:
    // Generation = the old one + 1 (1 for a new id); the previous task's token fires.
    SignalerTicket start(const std::string& video_id);
    // Forgets the id and fires its token; nothing happens for an unknown id.
    void stop(std::string_view video_id);
    bool is_current(std::string_view video_id, std::uint64_t generation) const;
    std::uint64_t generation(std::string_view video_id) const;  // 0 when absent

  private:
    struct Entry {
        std::uint64_t generation = 0;
        std::stop_source stop;
    };
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

// The process's registry, created on first use and never destroyed.
SignalerRegistry& signaler_registry();

}  // namespace qv::youtube_signaler
