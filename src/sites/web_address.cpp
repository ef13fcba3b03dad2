/*
 * Splits http(s) addresses with libcurl's URL parser and sorts them by platform. The Twitch test
 * works on the parsed host, while the YouTube test searches the raw text and so also answers for
 * text that is no address.
 */
#include "sites/web_address.h"

#include <curl/curl.h>

#include <memory>

namespace qv::sites {

namespace {

struct UrlFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// The prefix must already be lower-case, since only the text is folded.
bool starts_with_lowered(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != prefix[i]) return false;
    return true;
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view text) {
    // Tested before parsing because libcurl accepts other schemes too, such as ftp.
    if (!starts_with_lowered(text, "http://") && !starts_with_lowered(text, "https://")) return std::nullopt;
    std::unique_ptr<CURLU, UrlFree> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto part = [&](CURLUPart which) -> std::string {
        char* value = nullptr;
        // A missing part, such as an address without a query, is reported by libcurl as an error
        // and becomes an empty string here.
        if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK || value == nullptr) return {};
        std::string out = value;
        // libcurl allocates the returned string, so it is copied first and then released with
        // curl_free.
        curl_free(value);
        return out;
    };
    WebAddress address{ascii_lowered(part(CURLUPART_SCHEME)), ascii_lowered(part(CURLUPART_HOST)),
                       part(CURLUPART_PATH), part(CURLUPART_QUERY)};
    if ((address.scheme != "http" && address.scheme != "https") || address.host.empty()) return std::nullopt;
    if (address.path.empty()) address.path.push_back('/');
    return address;
}

bool is_youtube_url(std::string_view text) {
    const std::string lowered = ascii_lowered(text);
    for (std::string_view domain :
         {kYoutubeMainDomain, std::string_view("youtu.be"), std::string_view("youtube-nocookie.com")})
        if (lowered.find(domain) != std::string::npos) return true;
    return false;
}

bool is_twitch_address(std::string_view text) {
    auto address = parse_web_address(text);
    if (!address) return false;
    const std::string& host = address->host;
    if (host == kTwitchWebHost) return true;
    // The character before the suffix must be a dot. In "clips.twitch.tv" (15 characters, suffix
    // 9) index 5 is the dot, so it passes; in "nottwitch.tv" index 2 is a "t", so it fails.
    return host.size() > kTwitchWebHost.size() + 1 && host.ends_with(kTwitchWebHost) &&
           host[host.size() - kTwitchWebHost.size() - 1] == '.';
}

}  // namespace qv::sites
