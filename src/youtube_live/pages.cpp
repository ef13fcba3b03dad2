#include "youtube_live/pages.h"

#include <array>

#include "base/service_urls.h"
#include "base/utf8.h"

namespace qv::youtube_live {

namespace {

constexpr std::size_t kVideoIdBytes = 11;
constexpr std::string_view kShortLinkDomain = "youtu.be";

// Length in bytes of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

char32_t decode_at(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (length == 1) return byte(0);
    char32_t code = byte(0) & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (byte(i) & 0x3F);
    return code;
}

// Letters and digits of any script, without a character database: every non-ASCII code point outside
// the blocks of spaces, punctuation and symbols counts.
bool is_wide_alphanumeric(char32_t code) {
    if (code < 0x80)
        return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
    constexpr std::array<std::pair<char32_t, char32_t>, 8> kNotLetters{{{0x80, 0xBF},
                                                                        {0xD7, 0xD7},
                                                                        {0xF7, 0xF7},
                                                                        {0x2000, 0x2BFF},
                                                                        {0x3000, 0x303F},
                                                                        {0xFE30, 0xFE4F},
                                                                        {0xFF00, 0xFF0F},
                                                                        {0xFFF0, 0xFFFF}}};
    for (const auto& [low, high] : kNotLetters)
        if (code >= low && code <= high) return false;
    return true;
}

// Bytes of the longest run of id characters from `at` on.
std::size_t id_run_bytes(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size()) {
        const std::size_t length = sequence_length(static_cast<unsigned char>(text[end]));
        if (length == 0 || end + length > text.size()) break;
        const char32_t code = decode_at(text, end, length);
        if (code != '-' && code != '_' && !is_wide_alphanumeric(code)) break;
        end += length;
    }
    return end - at;
}

}  // namespace

std::string youtube_site() {
    std::string site = service_url("youtube-web");
    while (!site.empty() && site.back() == '/') site.pop_back();
    return site;
}

std::optional<std::string> extract_youtube_video_id(std::string_view text) {
    const std::string trimmed = trim_white_space(text);
    if (trimmed.size() == kVideoIdBytes && id_run_bytes(trimmed, 0) == kVideoIdBytes) return trimmed;
    const std::string short_link = std::string(kShortLinkDomain) + "/";
    for (std::string_view marker :
         {std::string_view("watch?v="), std::string_view("/live/"), std::string_view("/embed/"),
          std::string_view("/shorts/"), std::string_view(short_link)}) {
        const std::size_t found = trimmed.find(marker);
        if (found == std::string::npos) continue;
        const std::size_t start = found + marker.size();
        if (id_run_bytes(trimmed, start) == kVideoIdBytes) return trimmed.substr(start, kVideoIdBytes);
    }
    return std::nullopt;
}

Result<net::HttpClient> youtube_browser_client() {
    net::HttpClientOptions options;
    options.user_agent = std::string(kYoutubeUserAgent);
    options.timeouts.total = std::chrono::seconds(20);
    options.follow_redirects = true;
    options.max_redirects = 10;
    return net::HttpClient(std::move(options));
}

YoutubePage fetch_youtube_page(const std::string& address, std::stop_token stop) {
    YoutubePage page{.final_url = address, .body = std::nullopt, .status = 0};
    auto client = youtube_browser_client();
    if (!client) return page;
    net::HttpRequest request = net::HttpRequest::get(address);
    request.headers.set("Cookie", std::string(kConsentCookie));
    request.stop = std::move(stop);
    auto answer = client->send(request);
    if (!answer) return page;
    page.status = static_cast<std::uint16_t>(answer->status);
    if (!answer->url.empty()) page.final_url = answer->url;
    if (answer->ok()) page.body = utf8_lossy(answer->body);
    return page;
}

bool is_youtube_rate_limited(std::string_view final_url, const std::optional<std::string>& body) {
    if (final_url.find("/sorry/") != std::string_view::npos) return true;
    return body && body->find("unusual traffic") != std::string::npos;
}

std::optional<std::string> scrape_quoted_after(std::string_view text, std::string_view marker) {
    const std::size_t found = text.find(marker);
    if (found == std::string_view::npos) return std::nullopt;
    const std::size_t start = found + marker.size();
    const std::size_t quote = text.find('"', start);
    if (quote == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(start, quote - start));
}

std::optional<Json> scrape_json_object_after(std::string_view text, std::string_view marker) {
    const std::size_t found = text.find(marker);
    if (found == std::string_view::npos) return std::nullopt;
    const std::size_t open = text.find('{', found + marker.size());
    if (open == std::string_view::npos) return std::nullopt;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t at = open; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 1) {
                Json value = Json::parse(text.substr(open, at - open + 1), nullptr, false);
                if (value.is_discarded()) return std::nullopt;
                return value;
            }
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace qv::youtube_live
