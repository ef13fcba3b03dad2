/*
 * Builds account service addresses, sends requests through one shared client and vets pages before
 * they are opened. The base address is looked up on every call, so address building and the page
 * check follow the same setting. Sending keeps the status of an answer whose body failed, and
 * returns an error only when no response had started.
 */
#include "account/account_client.h"

#include "base/product.h"
#include "base/service_urls.h"
#include "net/url_text.h"

namespace qv::account {

std::string account_base_url() {
    return service_url("account");
}

std::string account_url(std::string_view path) {
    std::string url = account_base_url();
    url += path;
    return url;
}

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

void set_bearer(net::HttpRequest& request, const std::string& token) {
    request.headers.set("Authorization", "Bearer " + token);
}

net::HttpResult<AccountAnswer> send_to_account(const net::HttpRequest& request) {
    auto sent = auth_http_client().send(request);
    if (sent) return AccountAnswer{sent->status, std::move(sent->body), std::nullopt};
    if (!sent.error().response_started) return std::move(sent).error();
    return AccountAnswer{sent.error().status, {}, sent.error().text};
}

std::string status_text(long status) {
    // A status without a known reason comes back as the bare number, which is how 599 gets the
    // suffix.
    std::string text = net::status_with_reason(status);
    if (text == std::to_string(status)) text += " <unknown status code>";
    return text;
}

// Bytes above 127 are refused whether char is signed (negative, so below the space) or unsigned
// (above the tilde). An address whose origin cannot be read is refused too.
bool is_account_service_page(std::string_view url) {
    // Only plain visible ASCII without backslashes, so the browser reads the same host as the check did.
    for (char c : url)
        if (c <= ' ' || c > '~' || c == '\\') return false;
    auto page = net::url_origin(url);
    auto service = net::url_origin(account_base_url());
    return page && service && page->scheme == "https" && page->host == service->host;
}

}  // namespace qv::account
