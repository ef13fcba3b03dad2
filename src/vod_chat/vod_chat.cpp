/*
 * Builds the Twitch and Kick requests for past-broadcast chat and hands back the raw answer text.
 * Each fetcher trims and checks its identifiers, then goes through a helper for its service into
 * one shared send step, where a fresh client applies the limits and the outcome becomes text or an
 * error. Nothing is remembered between calls, so paging is up to the caller, who passes the next
 * cursor or start time.
 */
#include "vod_chat/vod_chat.h"

#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/json.h"
#include "base/service_urls.h"
#include "base/utf8.h"
#include "net/browser_client.h"
#include "net/url_text.h"
#include "twitch/gql.h"

namespace qv::vod_chat {

namespace {

// Sent in place of a query text, so it belongs together with the operation name and the variable
// names set in fetch_twitch_vod_chat_page; change them as a set.
constexpr std::string_view kCommentsQueryHash =
    "b70a3591ff0f4e0313d126c6a1502d79a1c02baebb288227c582044aa76adf6a";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Empty text is refused too, so callers need no separate check for a missing identifier.
template <class Allowed>
bool only(std::string_view text, Allowed allowed) {
    if (text.empty()) return false;
    for (char c : text)
        if (!allowed(c)) return false;
    return true;
}

Result<std::string> twitch_video_id(std::string_view text) {
    // Only the bare number passes: " 123 " becomes "123", while "v123" is refused.
    std::string id = trim_white_space(text);
    if (!only(id, is_digit)) return error("ID de VOD inválido");
    return id;
}

Result<std::string> send(const net::HttpRequest& request, const VodRequestLimits& limits,
                         std::string_view send_failure) {
    return read_text_response(vod_chat_client(limits).send(request), send_failure);
}

Result<std::string> post_twitch_gql(const Json& body, const VodRequestLimits& limits,
                                    std::string_view send_failure) {
    net::HttpRequest request = net::HttpRequest::json("POST", service_url("twitch-gql") + "/gql", body);
    request.headers.set("Client-ID", std::string(twitch::twitch_client_id()));
    return send(request, limits, send_failure);
}

// `path` goes into the URL unencoded, so callers must have limited or encoded its characters
// first.
Result<std::string> get_kick_json(std::string path, const VodRequestLimits& limits,
                                  std::string_view send_failure) {
    net::HttpRequest request = net::HttpRequest::get(service_url("kick-api") + path);
    request.headers.set("Accept", "application/json");
    return send(request, limits, send_failure);
}

}  // namespace

net::HttpClient vod_chat_client(const VodRequestLimits& limits) {
    net::HttpClientOptions options;
    options.user_agent = std::string(net::kBrowserUserAgent);
    options.timeouts.total = limits.whole_request;
    options.max_body_bytes = limits.max_body_bytes;
    return net::HttpClient(std::move(options));
}

Result<std::string> read_text_response(net::HttpResult<net::HttpResponse> sent,
                                       std::string_view send_failure) {
    auto http_status = [](long status) { return error("HTTP " + net::status_with_reason(status)); };
    if (!sent) {
        const net::HttpError& failure = sent.error();
        // No status exists yet at this point, so the caller's own text says which request failed.
        if (!failure.response_started) return error(std::string(send_failure) + failure.text);
        // A bad status outranks a broken body: a 404 whose body is cut off is reported as HTTP
        // 404, not as a read error. Only a 2xx answer reaches the read error that follows.
        if (failure.status < 200 || failure.status > 299) return http_status(failure.status);
        return error("Erro ao ler resposta: " + failure.text);
    }
    if (!sent->ok()) return http_status(sent->status);
    std::string body = std::move(sent).value().body;
    make_utf8_lossy(body);
    return body;
}

Result<std::string> fetch_twitch_vod_meta(std::string_view video_id, const VodRequestLimits& limits) {
    const std::string id = TRY(twitch_video_id(video_id));
    const std::string query =
        "query { video(id: " + twitch::graphql_string(id) + ") { id lengthSeconds owner { id login } } }";
    return post_twitch_gql(Json{{"query", query}}, limits, "Erro ao buscar VOD: ");
}

Result<std::string> fetch_twitch_vod_chat_page(std::string_view video_id,
                                               const std::optional<std::string>& cursor,
                                               std::optional<double> offset_seconds,
                                               const VodRequestLimits& limits) {
    const std::string id = TRY(twitch_video_id(video_id));
    Json variables = Json::object();
    variables["videoID"] = id;
    const std::string trimmed_cursor = cursor ? trim_white_space(*cursor) : std::string();
    // Exactly one of the two variables is sent, and a cursor wins even when an offset came with
    // it.
    if (!trimmed_cursor.empty())
        variables["cursor"] = trimmed_cursor;
    else
        variables["contentOffsetSeconds"] = offset_seconds && *offset_seconds > 0 ? *offset_seconds : 0.0;
    Json operation = Json::object();
    operation["operationName"] = "VideoCommentsByOffsetOrCursor";
    operation["variables"] = std::move(variables);
    operation["extensions"] = {{"persistedQuery", {{"version", 1}, {"sha256Hash", kCommentsQueryHash}}}};
    // This operation is posted as an array of one, whereas the metadata query is posted as a
    // single object.
    return post_twitch_gql(Json::array({std::move(operation)}), limits, "Erro ao buscar chat do VOD: ");
}

Result<std::string> fetch_kick_vod_meta(std::string_view video_uuid, const VodRequestLimits& limits) {
    // Lower-casing comes before the check, which accepts only a-f; otherwise a UUID in capitals
    // would be refused.
    const std::string uuid = ascii_lowercase(trim_white_space(video_uuid));
    // Characters are checked, not length or hyphen positions. That keeps "/", "?" and "%" out of
    // the path; whether the video exists is for the server to answer.
    if (!only(uuid, [](char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || c == '-'; }))
        return error("ID de vídeo inválido");
    return get_kick_json("/api/v1/video/" + uuid, limits, "Erro ao buscar vídeo: ");
}

Result<std::string> fetch_kick_vod_chat_page(std::uint64_t channel_id, std::string_view start_time,
                                             const VodRequestLimits& limits) {
    const std::string time = trim_white_space(start_time);
    // These cover an ISO 8601 timestamp with a zone offset. "&", "#", "%" and inner blanks are
    // refused, which leaves "+" as the one character that needs encoding.
    auto allowed = [](char c) {
        return is_ascii_letter(c) || is_digit(c) || c == '+' || c == '-' || c == '.' || c == ':';
    };
    if (!only(time, allowed)) return error("start_time inválido");
    // Unencoded, a "+" reaches the server as a blank.
    std::string query_value;
    // "2024-05-01T18:30:00+02:00" is sent as "2024-05-01T18:30:00%2B02:00".
    for (char c : time) query_value += c == '+' ? std::string("%2B") : std::string(1, c);
    return get_kick_json(
        "/api/v2/channels/" + std::to_string(channel_id) + "/messages?start_time=" + query_value, limits,
        "Erro ao buscar chat: ");
}

}  // namespace qv::vod_chat
