/*
 * Checks an address and an optional byte range, sends one GET and turns the outcome into either
 * the body or an error text. The checks run before a client is built, so refused input causes no
 * network traffic. The same scheme and host rule serves twice: on the address given and, through
 * the client's callback, on later targets.
 */
#include "kick/media_fetch.h"

#include "base/utf8.h"
#include "net/browser_client.h"
#include "net/url_text.h"

namespace qv::kick {

namespace {

UserError http_status_error(long status) {
    return error("A Kick respondeu HTTP " + net::status_with_reason(status));
}

}  // namespace

Result<std::string> kick_media_fetch(std::string_view url, const std::optional<std::string>& range,
                                     const KickHosts& hosts) {
    auto address = parse_absolute_address(trim_white_space(url));
    if (!address) return error("Endereço inválido");
    if (address->scheme != "https") return error("Só https");
    if (!is_kick_media_host(address->host, hosts.media_domain))
        return error("Host fora da transmissão: " + address->host);
    // An empty range counts as none, and the request then goes out without a Range header.
    const bool ranged = range && !range->empty();
    // The header goes out as given, so it must be nothing but a plain byte range.
    if (ranged && !is_plain_byte_range(*range)) return error("Intervalo inválido");

    // The callback keeps its own copy of the domain, so it does not depend on the lifetime of
    // hosts.
    const std::string domain = hosts.media_domain;
    net::HttpClient client =
        net::build_browser_client(kKickMediaMaxBytes, [domain](const std::string& target) {
            auto next = parse_absolute_address(target);
            return next && next->scheme == "https" && is_kick_media_host(next->host, domain);
        });
    net::HttpRequest request = net::HttpRequest::get(address->normalized);
    if (ranged) request.headers.set("Range", *range);

    auto response = client.send(request);
    if (!response) {
        const net::HttpError& failure = response.error();
        // A bad status outranks the size limit: a 404 with an oversized body is reported as HTTP
        // 404.
        if (failure.response_started && !(failure.status >= 200 && failure.status <= 299))
            return http_status_error(failure.status);
        if (failure.kind == net::HttpErrorKind::TooLarge) return error("Playlist grande demais");
        if (failure.response_started) return error("Erro ao ler a transmissão: " + failure.text);
        return error("Erro ao buscar a transmissão: " + failure.text);
    }
    if (!response->ok()) return http_status_error(response->status);
    if (response->body.size() > kKickMediaMaxBytes) return error("Playlist grande demais");
    return std::move(response->body);
}

}  // namespace qv::kick
