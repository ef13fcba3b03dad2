#pragma once
// Requests to the Twitch GraphQL endpoint: a POST of {"query": Q} to "/gql" with the program's Client-ID,
// through the browser client. Values from outside go into Q only through `graphql_string`.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "net/http_client.h"

namespace qv::twitch {

// The Twitch client identifier every GraphQL request sends (a build setting).
std::string_view twitch_client_id();

// `text` as a GraphQL string value, quotes included; quotes, backslashes and control characters are
// escaped, so the value can never end the string.
std::string graphql_string(std::string_view text);

// The POST of `query` to the endpoint with the Client-ID, whose redirects stay on the endpoint's host
// over https; for callers that send it with a client of their own.
net::HttpRequest twitch_gql_request(std::string_view query);

// Sends the query and answers the parsed document. Fails with "Erro ao consultar a Twitch: {}",
// "Twitch respondeu HTTP {}" (status and reason) or "Resposta inesperada da Twitch: {}".
// GraphQL errors inside the document are the caller's to read. A saved Twitch token goes along as
// "Authorization: OAuth {token}"; redirects never carry it off the endpoint's host.
Result<Json> query_twitch_gql(std::string_view query,
                              const std::optional<std::string>& oauth_token = std::nullopt);

// https://<clips host>/<slug>: the page of a clip.
std::string twitch_clip_page_url(std::string_view slug);

}  // namespace qv::twitch
