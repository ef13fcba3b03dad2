#include "kick/hosts.h"

#include <curl/curl.h>

#include <memory>

#include "base/service_urls.h"
#include "net/http_client.h"

namespace qv::kick {

namespace {

struct UrlFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string host_of(const std::string& base) {
    auto origin = net::url_origin(base);
    return origin ? origin->host : std::string();
}

bool is_domain_or_subdomain(std::string_view host, std::string_view domain) {
    if (domain.empty()) return false;
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

KickHosts kick_hosts() {
    KickHosts hosts;
    hosts.web_base = service_url("kick-api");
    hosts.web_host = host_of(hosts.web_base);
    hosts.media_domain = host_of(service_url("kick-media"));
    return hosts;
}

bool is_kick_media_host(std::string_view host) {
    return is_kick_media_host(host, kick_hosts().media_domain);
}

bool is_kick_media_host(std::string_view host, std::string_view domain) {
    return is_domain_or_subdomain(host, domain);
}

bool is_kick_web_host(std::string_view host, const KickHosts& hosts) {
    return is_domain_or_subdomain(host, hosts.web_host);
}

std::optional<AbsoluteAddress> parse_absolute_address(std::string_view text) {
    std::unique_ptr<CURLU, UrlFree> handle(curl_url());
    if (!handle) return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK)
        return std::nullopt;
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK || value == nullptr)
            return std::nullopt;
        std::string out = value;
        curl_free(value);
        return out;
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto normalized = part(CURLUPART_URL);
    if (!scheme || !normalized) return std::nullopt;
    std::string host = lower_ascii(part(CURLUPART_HOST).value_or(""));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return AbsoluteAddress{lower_ascii(*scheme), std::move(host), std::move(*normalized)};
}

}  // namespace qv::kick
