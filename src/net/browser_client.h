#pragma once
// The client of requests that must look like a desktop browser's (the Twitch GraphQL endpoint, Kick's
// delivery network): a browser user agent and 25 seconds for the whole request. Build one per request.
#include <chrono>
#include <string_view>

#include "net/http_client.h"

namespace qv::net {

inline constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 "
    "Safari/537.36";
inline constexpr std::chrono::seconds kBrowserRequestLimit{25};

// `max_body_bytes` caps a kept body (zero: no cap); `allow_redirect` re-checks every redirect target;
// `total_limit` bounds each whole request.
HttpClient build_browser_client(std::uint64_t max_body_bytes = 0, RedirectCheck allow_redirect = {},
                                std::chrono::milliseconds total_limit = kBrowserRequestLimit);

}  // namespace qv::net
