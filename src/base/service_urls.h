#pragma once
// Base addresses of every outside service, one table of build settings. In automation mode the
// QV_SERVICE_URLS variable (a JSON object from service key to base address) may point them at
// stand-ins on 127.0.0.1.
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct ServiceUrl {
    const char* key;
    const char* base;
};

// The built-in table, in a fixed order.
const std::vector<ServiceUrl>& builtin_service_urls();

// The base address for `key` ("account", "zernio", "twitch-gql", ...); aborts on an unknown key,
// which is a programming error.
std::string service_url(std::string_view key);

// Reads QV_SERVICE_URLS once; only called in automation mode. Overrides must name known keys and
// point at http(s)://127.0.0.1; anything else is ignored with a message on standard error.
void apply_service_url_overrides(const char* json_text);

}  // namespace qv
