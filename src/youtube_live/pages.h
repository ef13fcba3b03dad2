#pragma once
// Reading YouTube's public web pages the way a desktop browser does, without an account: taking a
// video id out of user input, fetching a page with the consent cookie, recognising the "unusual
// traffic" page and scraping quoted values and embedded JSON objects out of page text. None of these
// reports an error to the user; callers word their own texts.
//
//     auto page = fetch_youtube_page(youtube_site() + "/watch?v=" + net::percent_encode(id));
//     if (page.body && !is_youtube_rate_limited(page.final_url, page.body))
//         auto handle = scrape_quoted_after(*page.body, "\"ownerProfileUrl\":\"");
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "net/http_client.h"

namespace qv::youtube_live {

inline constexpr std::string_view kYoutubeUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
    "Safari/537.36";
inline constexpr std::string_view kConsentCookie = "SOCS=CAI;";

// The main site's origin ("youtube-web" of the service table), without a trailing slash.
std::string youtube_site();

// The 11-character id (letters and digits of any script, "-", "_") of a bare id or of the first of
// "watch?v=", "/live/", "/embed/", "/shorts/" and the short-link domain that is followed by exactly 11.
std::optional<std::string> extract_youtube_video_id(std::string_view text);

// Bytes of the longest run from `at` of letters and digits of any script and the ASCII characters of
// `extra` (invalid UTF-8 ends the run).
std::size_t wide_name_run_bytes(std::string_view text, std::size_t at, std::string_view extra);

// Browser user agent, 20 seconds for each whole request, at most 10 redirects, no cookie store.
Result<net::HttpClient> youtube_browser_client();

struct YoutubePage {
    std::string final_url;            // after redirects; the requested address when no answer came
    std::optional<std::string> body;  // only for a 2xx answer whose body was read, invalid UTF-8 replaced
    std::uint16_t status = 0;         // 0 when no answer arrived
};

// GET with the consent cookie; never fails. `stop` abandons the request (then status 0).
YoutubePage fetch_youtube_page(const std::string& address, std::stop_token stop = {});

// The platform's block page: "/sorry/" in the address or "unusual traffic" in the body.
bool is_youtube_rate_limited(std::string_view final_url, const std::optional<std::string>& body);

// The text from just behind the first `marker` up to the next double quote, unescaped as it stands.
std::optional<std::string> scrape_quoted_after(std::string_view text, std::string_view marker);

// The JSON object that begins at the first "{" behind the first `marker`, read up to its balanced "}"
// (braces inside strings skipped); none when it never closes or does not parse.
std::optional<Json> scrape_json_object_after(std::string_view text, std::string_view marker);

// The first value stored under `key`: the object's own member first, then its values in ascending
// byte order of their keys, array elements in order; nothing deeper than 30 levels is searched.
const Json* find_key_deep(const Json& value, std::string_view key);

// The web client's identity that pages announce and the web API expects back.
struct LiveChatContext {
    std::string api_key;
    std::string client_name;
    std::string client_version;
};

// {"apiKey", "clientName", "clientVersion"} in this order.
Json live_chat_context_json(const LiveChatContext& context);

// INNERTUBE_API_KEY, INNERTUBE_CLIENT_NAME and INNERTUBE_CLIENT_VERSION of the page, each falling back
// on its own to the built-in key, "WEB" and the built-in version.
LiveChatContext scrape_innertube_context(std::string_view body);

// The built-in identity used when a page announces none.
LiveChatContext builtin_live_chat_context();

// The string member `key` of an object; the empty text in every other case.
std::string string_field_or_empty(const Json* value, std::string_view key);

// The value at a JSON pointer, or null when any step is missing or the pointer is malformed.
const Json* json_at(const Json& value, std::string_view pointer);

// Pages and web API answers are refused past this size while they stream.
inline constexpr std::uint64_t kMaxYoutubeBodyBytes = 16ull << 20;

}  // namespace qv::youtube_live
