/*
 * Derives Kick's host names from the service addresses and tests whether a given host belongs to
 * them.
 */
#include "kick/hosts.h"

#include "base/service_urls.h"
#include "net/http_client.h"

namespace qv::kick {

namespace {

std::string host_of(const std::string& base) {
    auto origin = net::url_origin(base);
    // An address without an origin gives an empty host, which is_domain_or_subdomain then matches
    // with nothing.
    return origin ? origin->host : std::string();
}

bool is_domain_or_subdomain(std::string_view host, std::string_view domain) {
    if (domain.empty()) return false;
    if (host == domain) return true;
    // The dot before the suffix marks a real subdomain: for "kick.com", "api.kick.com" passes and
    // "notkick.com" does not.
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

}  // namespace qv::kick
