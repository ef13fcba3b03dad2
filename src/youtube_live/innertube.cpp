/*
 * Sends one API call and sorts its outcome into a value, a refusal or no answer. The request joins
 * the caller's identity and body, goes out through the client that pages.cpp configures, and its
 * answer is parsed without exceptions. Nothing is kept between calls or retried here, so backing
 * off is left to the caller.
 */
#include "youtube_live/innertube.h"

#include "net/url_text.h"

namespace qv::youtube_live {

namespace {

// Each segment encoded on its own so the endpoint keeps its path shape.
std::string encode_endpoint(std::string_view endpoint) {
    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = endpoint.find('/', from);
        // On the last segment slash is npos, and npos minus from is at least what remains, so
        // substr takes the rest.
        out += net::percent_encode_keeping_escapes(endpoint.substr(from, slash - from));
        if (slash == std::string_view::npos) break;
        out += '/';
        from = slash + 1;
    }
    return out;
}

}  // namespace

std::string blocked_error(std::string_view subject) {
    return "BLOCKED: " + std::string(subject);
}

InnertubeReply post_innertube(std::string_view endpoint, const Json& body, const LiveChatContext& identity,
                              std::stop_token stop) {
    Json client = Json::object();
    client["clientName"] = identity.client_name;
    client["clientVersion"] = identity.client_version;
    client["hl"] = "en";
    client["gl"] = "US";
    Json request_json = Json::object();
    request_json["context"] = Json{{"client", std::move(client)}};
    // Copied after the context is set, so a body member named "context" would replace the
    // identity. A body that is not an object adds nothing.
    if (body.is_object())
        for (auto it = body.begin(); it != body.end(); ++it) request_json[it.key()] = it.value();

    auto http = youtube_browser_client();
    if (!http) return {};
    const std::string address = youtube_site() + "/youtubei/v1/" + encode_endpoint(endpoint) +
                                "?key=" + net::percent_encode_keeping_escapes(identity.api_key) +
                                "&prettyPrint=false";
    net::HttpRequest request = net::HttpRequest::json("POST", address, request_json);
    request.headers.set("Cookie", std::string(kConsentCookie));
    request.headers.set("Content-Type", "application/json");
    request.stop = std::move(stop);
    auto answer = http->send(request);
    if (!answer) return {};
    if (answer->status == 403 || answer->status == 429) return {InnertubeReply::Kind::Blocked, nullptr};
    if (!answer->ok()) return {};
    // The false argument turns exceptions off: malformed JSON comes back as a discarded value and
    // ends as NoAnswer.
    Json value = Json::parse(answer->body, nullptr, false);
    if (value.is_discarded()) return {};
    // An error object inside a 2xx answer counts as NoAnswer, so a Value reply never carries a
    // top-level "error".
    if (value.is_object() && value.contains("error")) return {};
    return {InnertubeReply::Kind::Value, std::move(value)};
}

}  // namespace qv::youtube_live
