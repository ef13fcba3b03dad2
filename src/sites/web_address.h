#pragma once
// Web addresses as the program meets them in user input: whether a text is an absolute http(s)
// address, its parts, and which platform it belongs to.
#include <optional>
#include <string>
#include <string_view>

namespace qv::sites {

struct WebAddress {
    std::string scheme;  // "http" or "https"
    std::string host;    // ASCII letters lower-cased, never empty
    std::string path;    // as written (still percent-encoded), "/" when none
    std::string query;   // without "?", empty when none
};

// An absolute http or https address with a host: the text must begin with "http://" or "https://"
// (any letter case) and parse whole; spaces and control characters are refused. Nothing else is a
// web address, so a text that starts with "-" never is.
std::optional<WebAddress> parse_web_address(std::string_view text);

// True when the lower-cased text contains the video platform's main, short-link or no-cookie domain.
// A plain substring test: it errs towards "yes", which only ever withholds cookies.
bool is_youtube_url(std::string_view text);

// True only for a web address whose host is Twitch's web domain or one of its subdomains, so a
// credential meant for Twitch never goes to an address that merely mentions the name.
bool is_twitch_address(std::string_view text);

inline constexpr std::string_view kYoutubeMainDomain = "youtube.com";
inline constexpr std::string_view kTwitchWebHost = "twitch.tv";
inline constexpr std::string_view kTwitchMobileHost = "m.twitch.tv";
inline constexpr std::string_view kTwitchClipsHost = "clips.twitch.tv";

}  // namespace qv::sites
