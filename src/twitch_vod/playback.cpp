/*
 * Turns a channel name or a VOD number into a playlist address the player can open. Both paths
 * take the same steps: normalize the input, ask GraphQL for an access token, check the answer,
 * open the playlist host in TwitchVodState and build the address with token and signature. The
 * host must be open before the address is handed back, because twitch_media_fetch refuses hosts
 * outside the set. The query and address builders send nothing and touch no shared state.
 */
#include "twitch_vod/playback.h"

#include <algorithm>
#include <chrono>

#include "base/ascii.h"
#include "base/service_urls.h"
#include "base/utf8.h"
#include "net/http_client.h"
#include "net/url_text.h"
#include "twitch/gql.h"

namespace qv::twitch_vod {

namespace {

constexpr std::string_view kAccessParams =
    R"(params: {platform: "web", playerBackend: "mediaplayer", playerType: "site"})";

bool is_login_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The member at a path of object keys ("/data/user"), or nullptr when any step of it is missing.
const Json* find_at(const Json& document, std::string_view path) {
    const Json* at = &document;
    while (!path.empty()) {
        // Drops the '/', then the key after it, so what is left is empty or starts with '/' again.
        // Paths must therefore begin with '/': "/data/user" gives the keys data and user.
        path.remove_prefix(1);
        const std::string key(path.substr(0, path.find('/')));
        path.remove_prefix(std::min(path.size(), key.size()));
        if (!at->is_object()) return nullptr;
        auto found = at->find(key);
        if (found == at->end()) return nullptr;
        at = &*found;
    }
    return at;
}

// find_at returns a real pointer for a member that holds JSON null, so both kinds of absence need
// a test.
bool is_missing_or_null(const Json* value) {
    return value == nullptr || value->is_null();
}

struct AccessToken {
    std::string value;
    std::string signature;
};

// The "value" and "signature" texts of an access token, with the two refusal texts.
Result<AccessToken> read_access_token(const Json& token, std::string_view no_token,
                                      std::string_view no_signature) {
    // A token that is JSON null ends here too, with the no-token text.
    if (!token.is_object()) return error(std::string(no_token));
    auto value = token.find("value");
    if (value == token.end() || !value->is_string()) return error(std::string(no_token));
    auto signature = token.find("signature");
    if (signature == token.end() || !signature->is_string()) return error(std::string(no_signature));
    return AccessToken{value->get<std::string>(), signature->get<std::string>()};
}

Result<AccessToken> check_live_answer(const Json& answer) {
    // The order picks the text. With no user there is no stream either, so testing the stream
    // first would report an unknown channel as off the air.
    if (is_missing_or_null(find_at(answer, "/data/user"))) return error("Canal não encontrado");
    if (is_missing_or_null(find_at(answer, "/data/user/stream"))) return error("O canal não está no ar");
    const Json* token = find_at(answer, "/data/streamPlaybackAccessToken");
    if (token == nullptr) return error("A Twitch não liberou esta transmissão");
    auto access = TRY(
        read_access_token(*token, "Sem token para esta transmissão", "Sem assinatura para esta transmissão"));
    // The token's own text says whether Twitch refused the stream; a text that is not JSON says nothing.
    const Json parsed = Json::parse(access.value, nullptr, false);
    // The `false` given to parse turns its exceptions off, and text that is not JSON comes back
    // discarded. The token is then accepted as it is.
    if (!parsed.is_discarded()) {
        const Json* forbidden = find_at(parsed, "/authorization/forbidden");
        // The type is tested first because get<bool>() throws on any other type; a "forbidden"
        // that is not a boolean refuses nothing.
        if (forbidden != nullptr && forbidden->is_boolean() && forbidden->get<bool>())
            return error("A Twitch não liberou esta transmissão");
        if (parsed.is_object()) {
            auto reason = parsed.find("geoblock_reason");
            // An empty reason, or one that is not text, means no block.
            if (reason != parsed.end() && reason->is_string() && !reason->get<std::string>().empty())
                return error("Transmissão bloqueada na sua região");
        }
    }
    return access;
}

// Checks only that both texts are there; unlike the live check, it does not parse the token's own
// text.
Result<AccessToken> check_vod_answer(const Json& answer) {
    const Json* token = find_at(answer, "/data/videoPlaybackAccessToken");
    if (token == nullptr) return error("A Twitch não liberou esta VOD");
    return read_access_token(*token, "Sem token para esta VOD", "Sem assinatura para esta VOD");
}

}  // namespace

std::optional<std::string> normalize_twitch_login(std::string_view channel) {
    std::string login = trim_white_space(channel);
    // Drops every leading '@', so "@@Name" ends as "name". For a text of nothing but '@' the
    // search gives npos, erase clears it all, and the empty test below refuses it.
    login.erase(0, login.find_first_not_of('@'));
    login = ascii_lowercase(login);
    if (login.empty()) return std::nullopt;
    for (char c : login)
        if (!is_login_char(c)) return std::nullopt;
    return login;
}

std::optional<std::string> normalize_twitch_video_id(std::string_view video_id) {
    std::string id = trim_white_space(video_id);
    // Drops leading lower-case 'v's, so "v123" gives "123". "V123" and "12v3" are refused by the
    // digit test.
    id.erase(0, id.find_first_not_of('v'));
    if (id.empty()) return std::nullopt;
    for (char c : id)
        if (c < '0' || c > '9') return std::nullopt;
    return id;
}

// Asks for the user and stream beside the token so that check_live_answer can tell an unknown
// channel from one that is off the air.
std::string live_access_query(std::string_view login) {
    const std::string name = twitch::graphql_string(login);
    return "query PlaybackAccessToken {\n  user(login: " + name +
           ") {\n    stream {\n      id\n    }\n  }\n" + "  streamPlaybackAccessToken(channelName: " + name +
           ", " + std::string(kAccessParams) + ") {\n    value\n    signature\n  }\n}";
}

std::string vod_access_query(std::string_view video_id) {
    return "query PlaybackAccessToken {\n  videoPlaybackAccessToken(id: " + twitch::graphql_string(video_id) +
           ", " + std::string(kAccessParams) + ") {\n    value\n    signature\n  }\n}";
}

std::uint32_t playlist_cache_buster() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 would give a negative remainder below, which turns into a huge
    // number when made unsigned.
    if (since_epoch.count() < 0) return 0;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // Keeps the part below one second, at most 999,999,999, which fits 32 bits: 12,345,678,901 ns
    // gives 345,678,901.
    return std::uint32_t(nanos % 1'000'000'000);
}

std::string twitch_live_playlist_url(std::string_view login, std::string_view token,
                                     std::string_view signature, std::uint32_t cache_buster) {
    // The login goes into the path unencoded, which relies on normalize_twitch_login having left
    // only a-z, 0-9 and '_'. The token and signature come from the answer and are encoded.
    return service_url("twitch-usher") + "/api/v2/channel/hls/" + std::string(login) + ".m3u8?" +
           std::string(kPlayerQuery) + "&p=" + std::to_string(cache_buster) +
           "&token=" + net::percent_encode(token) + "&sig=" + net::percent_encode(signature);
}

std::string twitch_vod_playlist_url(std::string_view video_id, std::string_view token,
                                    std::string_view signature) {
    // The id is also put in unencoded and must be the digits normalize_twitch_video_id returns.
    // This address names its token and signature parameters differently from the live one.
    return service_url("twitch-usher") + "/vod/" + std::string(video_id) + ".m3u8?" +
           std::string(kPlayerQuery) + "&nauth=" + net::percent_encode(token) +
           "&nauthsig=" + net::percent_encode(signature);
}

std::string twitch_playlist_host() {
    auto origin = net::url_origin(service_url("twitch-usher"));
    // With no readable origin the host is empty and allow_twitch_host ignores it, so nothing is
    // opened.
    return origin ? origin->host : std::string();
}

Result<std::string> twitch_live_media(TwitchVodState& state, std::string_view channel,
                                      const std::optional<std::string>& oauth_token) {
    auto login = normalize_twitch_login(channel);
    if (!login) return error("Canal inválido");
    const Json answer = TRY(twitch::query_twitch_gql(live_access_query(*login), oauth_token));
    const AccessToken access = TRY(check_live_answer(answer));
    // Reached only when the answer passed its checks. It runs on each call; a host already in the
    // set changes nothing.
    allow_twitch_host(state, twitch_playlist_host());
    return twitch_live_playlist_url(*login, access.value, access.signature, playlist_cache_buster());
}

Result<std::string> twitch_vod_media(TwitchVodState& state, std::string_view video_id,
                                     const std::optional<std::string>& oauth_token) {
    auto id = normalize_twitch_video_id(video_id);
    if (!id) return error("VOD inválido");
    const Json answer = TRY(twitch::query_twitch_gql(vod_access_query(*id), oauth_token));
    const AccessToken access = TRY(check_vod_answer(answer));
    allow_twitch_host(state, twitch_playlist_host());
    // Uses the same normalized id as the query, so the token goes with the VOD it was asked for.
    return twitch_vod_playlist_url(*id, access.value, access.signature);
}

}  // namespace qv::twitch_vod
