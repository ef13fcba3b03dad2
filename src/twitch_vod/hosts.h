#pragma once
// The hosts the Twitch media proxy may fetch from: the playlist service's host, opened whenever a
// playable address is handed out, and every host a fetched playlist names. The set only grows.
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace qv {

// Managed state; never stored.
struct TwitchVodState {
    std::mutex mutex;
    std::set<std::string, std::less<>> hosts;  // ASCII lower case
};

}  // namespace qv

namespace qv::twitch_vod {

// Adds `host` lower-cased (ASCII letters only); an empty host is ignored.
void allow_twitch_host(TwitchVodState& state, std::string_view host);
// Whether the lower-cased `host` was opened.
bool is_twitch_host_allowed(TwitchVodState& state, std::string_view host);

}  // namespace qv::twitch_vod
