#pragma once
// The content security policy sent with every page of the interface: scripts only from the app itself
// (and the page's own inline pre-paint scripts, by their hashes), images and fonts only from the app,
// the loopback media server and the local embed server; media and fetches from those and the
// platforms' delivery networks that previews play straight from. Inline styles stay allowed:
// the interface positions elements through style attributes.
#include <string>
#include <string_view>
#include <vector>

namespace qv::desktop {

// "http://127.0.0.1:PORT" of a base address such as "http://127.0.0.1:PORT/<token>"; empty when none.
std::string origin_of(std::string_view url);

// `media_origin` and `embed_origin` may be empty (not running). `platform_media` are the sources
// (e.g. "https://*.example-cdn.net") whose media and playlists the page may load straight;
// `connect_only` those the page may only fetch from or open WebSockets to (chat servers).
std::string content_security_policy(std::string_view html, std::string_view media_origin,
                                    std::string_view embed_origin,
                                    const std::vector<std::string>& platform_media = {},
                                    const std::vector<std::string>& connect_only = {});

}  // namespace qv::desktop
