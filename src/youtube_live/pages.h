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

}  // namespace qv::youtube_live
