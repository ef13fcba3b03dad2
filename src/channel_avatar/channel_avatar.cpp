/*
 * Finds the address of a channel's picture on three platforms. Each lookup cleans the handle,
 * sends one request through ok_body, takes one string from the answer and passes it through
 * picture_address. A step that fails hands on an empty optional, so the caller cannot tell a
 * network failure from an unknown channel. Nothing is kept between calls.
 */
#include "channel_avatar/channel_avatar.h"

#include <algorithm>

#include "base/service_urls.h"
#include "base/unicode_text.h"
#include "base/utf8.h"
#include "net/browser_client.h"
#include "net/url_text.h"
#include "twitch/gql.h"

namespace qv::channel_avatar {

namespace {

// The prefix is compared exactly: plain http, an address without a scheme and an empty string all
// give none.
std::optional<std::string> picture_address(std::optional<std::string> address) {
    if (!address || !address->starts_with("https://")) return std::nullopt;
    return address;
}

std::optional<std::string> ok_body(const net::HttpClient& client, const net::HttpRequest& request) {
    auto response = client.send(request);
    if (!response || !response->ok()) return std::nullopt;
    return std::move(response->body);
}

std::optional<std::string> text_at(const std::string& body, const char* pointer) {
    auto document = parse_json(body);
    if (!document) return std::nullopt;
    const Json::json_pointer at(pointer);
    // Checked first because at() throws on a missing path. A null user ends here, a null picture
    // at the string test below.
    if (!document->contains(at)) return std::nullopt;
    const Json& value = document->at(at);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

}  // namespace

net::HttpClient avatar_http_client(std::chrono::milliseconds limit) {
    return net::build_browser_client(0, {}, limit);
}

std::optional<std::string> find_twitch_avatar(const net::HttpClient& client, std::string_view handle) {
    std::string login = trim_white_space(handle);
    // Quotes are removed before graphql_string builds the literal: Some"Name is asked for as
    // SomeName.
    std::erase(login, '"');
    const std::string query =
        "query { user(login: " + twitch::graphql_string(login) + ") { profileImageURL(width: 150) } }";
    auto body = ok_body(client, twitch::twitch_gql_request(query));
    if (!body) return std::nullopt;
    // The pointer mirrors the fields named in the query; changing one means changing the other.
    return picture_address(text_at(*body, "/data/user/profileImageURL"));
}

std::optional<std::string> find_youtube_avatar(const net::HttpClient& client, std::string_view handle) {
    std::string name = trim_white_space(handle);
    // "@@some" becomes "some", and the address puts a single at sign back. A handle of nothing but
    // at signs becomes empty, since npos erases everything.
    name.erase(0, name.find_first_not_of('@'));
    auto body =
        ok_body(client, net::HttpRequest::get(service_url("youtube-web") + "/@" + net::percent_encode(name)));
    if (!body) return std::nullopt;
    return picture_address(extract_og_image(utf8_lossy(*body)));
}

std::optional<std::string> find_kick_avatar(const net::HttpClient& client, std::string_view handle) {
    const std::string name = unicode_lowercase(trim_white_space(handle));
    auto body = ok_body(client, net::HttpRequest::get(service_url("kick-api") + "/api/v2/channels/" +
                                                      net::percent_encode(name)));
    if (!body) return std::nullopt;
    return picture_address(text_at(*body, "/user/profile_pic"));
}

// A plain text search, not an HTML parser: from the property it goes back to the tag's start and
// on to its end, then looks for content within, so the two attributes may come in either order.
std::optional<std::string> extract_og_image(std::string_view page) {
    // The closing quote is part of the search, so og:image:width does not match.
    const std::size_t property = page.find("property=\"og:image\"");
    if (property == std::string_view::npos) return std::nullopt;
    const std::size_t open = page.rfind('<', property);
    const std::size_t close = page.find('>', property);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    const std::string_view tag = page.substr(open, close - open);
    constexpr std::string_view kContent = "content=\"";
    const std::size_t content = tag.find(kContent);
    if (content == std::string_view::npos) return std::nullopt;
    const std::size_t start = content + kContent.size();
    // The value must close inside the tag. An empty content gives an empty string, which
    // picture_address then refuses.
    const std::size_t end = tag.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(tag.substr(start, end - start));
}

}  // namespace qv::channel_avatar
