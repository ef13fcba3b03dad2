/*
 * Fills in client options with the browser user agent, the body cap, the redirect check and the
 * total limit; other options keep their defaults, and nothing is sent here.
 */
#include "net/browser_client.h"

#include <utility>

namespace qv::net {

HttpClient build_browser_client(std::uint64_t max_body_bytes, RedirectCheck allow_redirect,
                                std::chrono::milliseconds total_limit) {
    HttpClientOptions options;
    options.user_agent = std::string(kBrowserUserAgent);
    options.timeouts.total = total_limit;
    options.max_body_bytes = max_body_bytes;
    options.allow_redirect = std::move(allow_redirect);
    return HttpClient(std::move(options));
}

}  // namespace qv::net
