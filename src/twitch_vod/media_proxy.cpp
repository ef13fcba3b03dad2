/*
 * Fetches one address for the player and widens the set of allowed hosts on the way. The address
 * must pass the scheme, host and reach checks, redirects go through them again, and the IP address
 * being dialled is checked at connect time. A playlist body then adds the hosts it names to
 * TwitchVodState, so the player has to fetch a playlist through here before the segments it keeps
 * on other hosts.
 */
#include "twitch_vod/media_proxy.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "base/ascii.h"
#include "base/automation.h"
#include "base/service_urls.h"
#include "base/utf8.h"
#include "net/address_checks.h"
#include "net/browser_client.h"
#include "net/url_text.h"

namespace qv::twitch_vod {

namespace {

constexpr std::string_view kPlaylistMagic = "#EXTM3U";
constexpr std::string_view kUriAttribute = "URI=\"";

bool is_playlist(std::string_view body) {
    return body.size() >= kPlaylistMagic.size() && body.starts_with(kPlaylistMagic);
}

// Where the address itself may lead, apart from the host set.
bool is_reachable_address(const net::AbsoluteAddress& address, const MediaFetchPolicy& policy) {
    if (address.has_userinfo || address.host.empty()) return false;
    if (policy.loopback_stand_ins) return true;
    // Looks at the written address only. What a host name resolves to is checked later, by
    // allow_connect in twitch_media_fetch.
    return address.port == 443 && !net::is_ip_literal(address.host);
}

UserError not_allowed(const std::string& host) {
    return error("Endereço não permitido: " + host);
}

// A relative candidate, or one without a host, adds nothing.
void push_host(std::string_view candidate, std::vector<std::string>& hosts) {
    auto address = net::parse_absolute_address(candidate);
    if (address && !address->host.empty()) hosts.push_back(address->host);
}

}  // namespace

MediaFetchPolicy media_fetch_policy_from_environment() {
    const char* wanted = std::getenv("QV_TWITCH_MEDIA_STAND_INS");
    // getenv gives null for an unset variable, and a string_view must not be built from null, so
    // that test has to come before the comparison.
    return MediaFetchPolicy{automation_mode() && wanted != nullptr && std::string_view(wanted) == "1"};
}

std::vector<std::string> collect_playlist_hosts(std::string_view playlist) {
    std::vector<std::string> hosts;
    while (!playlist.empty()) {
        const std::size_t end = playlist.find('\n');
        std::string_view line = playlist.substr(0, end);
        // A last line without a newline takes all that is left, which also ends the loop.
        playlist.remove_prefix(end == std::string_view::npos ? playlist.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_ascii(line);
        // Relative lines add nothing and need nothing: they resolve against the playlist's own
        // host, which has already passed the check.
        if (line.starts_with("https://")) push_host(line, hosts);
        // Tags carry their address inside the line, so this looks anywhere in it, and reads the
        // first URI attribute only. Plain http addresses add their host too, but
        // twitch_media_fetch still demands https.
        if (auto at = line.find(kUriAttribute); at != std::string_view::npos) {
            std::string_view rest = line.substr(at + kUriAttribute.size());
            // The value ends at its closing quote; when that is missing, the rest of the line is
            // taken.
            if (auto quote = rest.find('"'); quote != std::string_view::npos)
                rest = rest.substr(0, quote);
            else
                rest = rest.substr(0, rest.find(kUriAttribute));
            push_host(rest, hosts);
        }
    }
    return hosts;
}

Result<std::string> twitch_media_fetch(TwitchVodState& state, std::string_view url,
                                       const std::optional<std::string>& range,
                                       const MediaFetchPolicy& policy) {
    auto address = net::parse_absolute_address(url);
    if (!address) return error("Endereço inválido");
    if (address->scheme != "https") return error("Só https");
    if (!is_twitch_host_allowed(state, address->host))
        return error("Host fora do caminho desta VOD: " + address->host);
    if (!is_reachable_address(*address, policy)) return not_allowed(address->host);
    const bool ranged = range && !range->empty();
    // The header goes out as given, so it must be nothing but a plain byte range.
    if (ranged && !net::is_plain_byte_range(*range)) return error("Intervalo inválido");

    // Every hop of a redirect passes the same checks as the address itself.
    net::HttpClient browser =
        net::build_browser_client(kTwitchMediaMaxBytes, [&state, policy](const std::string& target) {
            auto next = net::parse_absolute_address(target);
            return next && next->scheme == "https" && is_twitch_host_allowed(state, next->host) &&
                   is_reachable_address(*next, policy);
        });
    // The check runs on the request's thread; the flag tells a refused address from a dead host.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    // The connect check has to be in the options when a client is built, so a second client is
    // made from the first one's options, which bring the size limit and the redirect check along.
    net::HttpClientOptions options = browser.options();
    options.allow_connect = [refused, policy](const struct sockaddr* dialled) {
        if (policy.loopback_stand_ins ? net::is_loopback_address(dialled) : net::is_public_address(dialled))
            return true;
        refused->store(true);
        return false;
    };
    const net::HttpClient client(std::move(options));

    const std::string site = service_url("twitch-web");
    net::HttpRequest request = net::HttpRequest::get(address->normalized);
    request.headers.set("Referer", site + "/");
    request.headers.set("Origin", site);
    if (ranged) request.headers.set("Range", *range);

    auto response = client.send(request);
    // Read before the response, since a refused dial would otherwise be reported as a failed
    // fetch. The text names the host that was asked for, even when a redirect led to the refused
    // one.
    if (refused->load()) return not_allowed(address->host);
    if (!response) {
        const net::HttpError& failure = response.error();
        // A bad status goes first: a 404 whose body is too large or breaks off is reported as the
        // 404.
        if (failure.response_started && !(failure.status >= 200 && failure.status <= 299))
            return error("Twitch respondeu HTTP " + net::status_with_reason(failure.status));
        if (failure.kind == net::HttpErrorKind::TooLarge) return error("Resposta grande demais");
        if (failure.response_started) return error("Erro ao ler da Twitch: " + failure.text);
        return error("Erro ao buscar da Twitch: " + failure.text);
    }
    if (!response->ok()) return error("Twitch respondeu HTTP " + net::status_with_reason(response->status));
    if (response->body.size() > kTwitchMediaMaxBytes) return error("Resposta grande demais");
    // What the playlist names can be fetched as soon as the player holds it.
    if (is_playlist(response->body) && is_valid_utf8(response->body))
        for (const std::string& host : collect_playlist_hosts(response->body)) allow_twitch_host(state, host);
    // The body is a member and not a local, so without the move it would be copied, up to 64 MiB
    // of it.
    return std::move(response->body);
}

}  // namespace qv::twitch_vod
