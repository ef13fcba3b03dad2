/*
 * Keeps the shared set of fetchable hosts; both functions lower-case the name before locking, so
 * matching ignores ASCII case and the mutex covers just the set access.
 */
#include "twitch_vod/hosts.h"

#include "base/ascii.h"

namespace qv::twitch_vod {

void allow_twitch_host(TwitchVodState& state, std::string_view host) {
    if (host.empty()) return;
    std::string lower = ascii_lowercase(host);
    std::lock_guard lock(state.mutex);
    state.hosts.insert(std::move(lower));
}

bool is_twitch_host_allowed(TwitchVodState& state, std::string_view host) {
    const std::string lower = ascii_lowercase(host);
    std::lock_guard lock(state.mutex);
    return state.hosts.contains(lower);
}

}  // namespace qv::twitch_vod
