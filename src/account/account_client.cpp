#include "account/account_client.h"

#include "base/product.h"
#include "base/service_urls.h"

namespace qv::account {

std::string account_base_url() { return service_url("account"); }

const net::HttpClient& auth_http_client() {
    static const net::HttpClient client([] {
        net::HttpClientOptions options;
        options.user_agent = std::string(product::kName) + "/" + product::kVersion + " (linux)";
        options.timeouts.total = std::chrono::seconds(15);
        options.timeouts.connect = std::chrono::seconds(15);
        options.timeouts.inactivity = std::chrono::seconds(15);
        options.max_body_bytes = 8u << 20;
        return options;
    }());
    return client;
}

}  // namespace qv::account
