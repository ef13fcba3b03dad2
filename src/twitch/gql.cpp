/*
 * Builds, sends and reads the Twitch GraphQL requests. query_twitch_gql takes the request from
 * twitch_gql_request, adds the user's token when there is one, and gives transport, status and
 * parsing failures a text each. The query is sent as given, so callers must pass outside values
 * through graphql_string while building it.
 */
#include "twitch/gql.h"

#include "base/service_urls.h"
#include "base/utf8.h"
#include "net/browser_client.h"
#include "net/url_text.h"

namespace qv::twitch {

std::string_view twitch_client_id() {
    return QV_TWITCH_CLIENT_ID;
}

std::string graphql_string(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string valid = utf8_lossy(text);
    std::string out = "\"";
    out.reserve(valid.size() + 2);
    // Going byte by byte keeps UTF-8 whole, because the bytes of a multi-byte character are all
    // 0x80 or above and match no case. The type must be unsigned: as negative chars those bytes
    // would pass the c < 0x20 test and be escaped.
    for (unsigned char c : valid) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
    return out;
}

net::HttpRequest twitch_gql_request(std::string_view query) {
    const std::string base = service_url("twitch-gql");
    auto origin = net::url_origin(base);
    net::HttpRequest request =
        net::HttpRequest::json("POST", base + "/gql", Json{{"query", std::string(query)}});
    request.headers.set("Client-ID", std::string(twitch_client_id()));
    // Redirects may lead only to the endpoint's own host, over https.
    request.allow_redirect = net::allow_hosts({origin ? origin->host : std::string()});
    return request;
}

Result<Json> query_twitch_gql(std::string_view query, const std::optional<std::string>& oauth_token) {
    net::HttpRequest request = twitch_gql_request(query);
    // Added here and not in twitch_gql_request, so a caller that sends that request itself sends
    // no user token unless it adds one.
    if (oauth_token) request.headers.set("Authorization", "OAuth " + *oauth_token);
    auto response = net::build_browser_client().send(request);
    if (!response) return error("Erro ao consultar a Twitch: " + response.error_text());
    if (!response->ok()) return error("Twitch respondeu HTTP " + net::status_with_reason(response->status));
    auto document = response->json();
    if (!document) return error("Resposta inesperada da Twitch: " + document.error_text());
    return std::move(document).value();
}

std::string twitch_clip_page_url(std::string_view slug) {
    return service_url("twitch-clips") + "/" + std::string(slug);
}

}  // namespace qv::twitch
