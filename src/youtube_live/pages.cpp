/*
 * Turns user input and page text into the ids, strings and JSON that the probes and the web API
 * calls work with. Pages are fetched through one client configuration, the scrapers search the
 * body as plain text, and the JSON helpers walk what was parsed from it. Failure shows as an empty
 * optional, a null pointer or an empty string. Pointers from find_key_deep and json_at lead into
 * the caller's Json, which must outlive them and stay unmodified.
 */
#include "youtube_live/pages.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/service_urls.h"
#include "base/utf8.h"

namespace qv::youtube_live {

namespace {

constexpr std::size_t kVideoIdBytes = 11;
// Bounds the recursion of find_key_at, since the sender of an answer decides how deeply it nests.
constexpr int kMaxKeySearchDepth = 30;
constexpr std::string_view kBuiltinClientName = "WEB";
constexpr std::string_view kBuiltinClientVersion = "2.20260826.01.00";
constexpr std::string_view kShortLinkDomain = "youtu.be";

// Length in bytes of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // Continuation bytes (10xxxxxx) and bytes from 0xF8 upward end here.
    return 0;
}

// Expects a length from sequence_length and at + length inside the text. The two bytes C3 A9
// decode as 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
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
    // Both ends of each range are inclusive. 0xD7 and 0xF7 are the multiplication and division
    // signs, which sit among the accented Latin letters and so need entries of their own.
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

std::size_t id_run_bytes(std::string_view text, std::size_t at) {
    return wide_name_run_bytes(text, at, "-_");
}

}  // namespace

// The result counts bytes, not characters, so it can go straight into substr: "añb/c" from 0 gives
// 4. It is 0 when `at` lies at or past the end.
std::size_t wide_name_run_bytes(std::string_view text, std::size_t at, std::string_view extra) {
    std::size_t end = at;
    while (end < text.size()) {
        const std::size_t length = sequence_length(static_cast<unsigned char>(text[end]));
        // A sequence cut off by the end of the text stays out of the run, which also keeps
        // decode_at from reading past it.
        if (length == 0 || end + length > text.size()) break;
        const char32_t code = decode_at(text, end, length);
        // The ASCII test comes first because the cast to char would fold a larger code point onto
        // an unrelated ASCII character.
        const bool listed = code < 0x80 && extra.find(static_cast<char>(code)) != std::string_view::npos;
        if (!listed && !is_wide_alphanumeric(code)) break;
        end += length;
    }
    return end - at;
}

std::string youtube_site() {
    // Callers append paths that begin with a slash, so trailing slashes are removed to avoid
    // doubled ones.
    std::string site = service_url("youtube-web");
    while (!site.empty() && site.back() == '/') site.pop_back();
    return site;
}

std::optional<std::string> extract_youtube_video_id(std::string_view text) {
    const std::string trimmed = trim_white_space(text);
    // The length test alone would accept any 11 bytes, so the run must also cover the whole
    // trimmed text.
    if (trimmed.size() == kVideoIdBytes && id_run_bytes(trimmed, 0) == kVideoIdBytes) return trimmed;
    const std::string short_link = std::string(kShortLinkDomain) + "/";
    for (std::string_view marker :
         {std::string_view("watch?v="), std::string_view("/live/"), std::string_view("/embed/"),
          std::string_view("/shorts/"), std::string_view(short_link)}) {
        // Markers are tried in list order, whatever their order in the text, and just the first
        // occurrence of each is looked at.
        const std::size_t found = trimmed.find(marker);
        if (found == std::string::npos) continue;
        const std::size_t start = found + marker.size();
        // A longer run is refused rather than cut to 11, and the next marker is tried. In
        // "watch?v=abcdefghijk&t=5" the run stops at the ampersand after exactly 11 bytes.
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
    options.max_body_bytes = kMaxYoutubeBodyBytes;
    return net::HttpClient(std::move(options));
}

YoutubePage fetch_youtube_page(const std::string& address, std::stop_token stop) {
    // Filled as the no-answer result up front, so the early returns below need no further work.
    YoutubePage page{.final_url = address, .body = std::nullopt, .status = 0};
    auto client = youtube_browser_client();
    if (!client) return page;
    net::HttpRequest request = net::HttpRequest::get(address);
    request.headers.set("Cookie", std::string(kConsentCookie));
    request.stop = std::move(stop);
    auto answer = client->send(request);
    if (!answer) return page;
    // Status and final address are kept for failed answers too: callers tell 403 and 429 from
    // other failures by the status.
    page.status = static_cast<std::uint16_t>(answer->status);
    if (!answer->url.empty()) page.final_url = answer->url;
    if (answer->ok()) page.body = utf8_lossy(answer->body);
    return page;
}

bool is_youtube_rate_limited(std::string_view final_url, const std::optional<std::string>& body) {
    // The address decides alone when it matches, so a block page that came without a body is still
    // recognised.
    if (final_url.find("/sorry/") != std::string_view::npos) return true;
    return body && body->find("unusual traffic") != std::string::npos;
}

std::optional<std::string> scrape_quoted_after(std::string_view text, std::string_view marker) {
    const std::size_t found = text.find(marker);
    if (found == std::string_view::npos) return std::nullopt;
    const std::size_t start = found + marker.size();
    const std::size_t quote = text.find('"', start);
    if (quote == std::string_view::npos) return std::nullopt;
    // A quote directly behind the marker gives an empty string, which differs from nullopt, so
    // callers that need a value must test for both.
    return std::string(text.substr(start, quote - start));
}

std::optional<Json> scrape_json_object_after(std::string_view text, std::string_view marker) {
    const std::size_t found = text.find(marker);
    if (found == std::string_view::npos) return std::nullopt;
    const std::size_t open = text.find('{', found + marker.size());
    if (open == std::string_view::npos) return std::nullopt;
    // The object is cut out by tracking depth and string state before parsing, because page text
    // goes on behind it and would make a parse of the whole remainder fail.
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t at = open; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            // An escape covers one character only, so after two backslashes in a row a quote does
            // close the string.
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
            // Tested before the decrement, so depth 1 means this brace closes the outermost
            // object. In {"a":{"b":1}} the inner brace meets depth 2 and the last one depth 1.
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

namespace {

// Searches depth first and stops at the first hit. A member that holds JSON null is a hit too,
// giving a non-null pointer to a null value.
const Json* find_key_at(const Json& value, std::string_view key, int depth) {
    if (depth > kMaxKeySearchDepth) return nullptr;
    if (value.is_object()) {
        if (auto own = value.find(std::string(key)); own != value.end()) return &*own;
        // Sorting pointers to the keys makes the hit independent of the object's own iteration
        // order without copying the key strings.
        std::vector<const std::string*> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
        std::sort(keys.begin(), keys.end(),
                  [](const std::string* a, const std::string* b) { return *a < *b; });
        for (const std::string* name : keys)
            if (const Json* hit = find_key_at(value.at(*name), key, depth + 1)) return hit;
        return nullptr;
    }
    if (value.is_array()) {
        for (const Json& element : value)
            if (const Json* hit = find_key_at(element, key, depth + 1)) return hit;
    }
    return nullptr;
}

// The marker ends with the value's opening quote, so it matches only a string value written
// without spaces around the colon.
std::string key_marker(std::string_view name) {
    return std::string(name) + "\":\"";
}

}  // namespace

const Json* find_key_deep(const Json& value, std::string_view key) {
    return find_key_at(value, key, 0);
}

Json live_chat_context_json(const LiveChatContext& context) {
    Json object = Json::object();
    object["apiKey"] = context.api_key;
    object["clientName"] = context.client_name;
    object["clientVersion"] = context.client_version;
    return object;
}

LiveChatContext builtin_live_chat_context() {
    return {QV_YOUTUBE_WEB_KEY, std::string(kBuiltinClientName), std::string(kBuiltinClientVersion)};
}

LiveChatContext scrape_innertube_context(std::string_view body) {
    LiveChatContext context = builtin_live_chat_context();
    if (auto key = scrape_quoted_after(body, key_marker("INNERTUBE_API_KEY"))) context.api_key = *key;
    if (auto name = scrape_quoted_after(body, key_marker("INNERTUBE_CLIENT_NAME")))
        context.client_name = *name;
    if (auto version = scrape_quoted_after(body, key_marker("INNERTUBE_CLIENT_VERSION")))
        context.client_version = *version;
    return context;
}

std::string string_field_or_empty(const Json* value, std::string_view key) {
    // Null is accepted so that the result of a failed lookup can be passed in directly.
    if (value == nullptr || !value->is_object()) return {};
    auto found = value->find(std::string(key));
    if (found == value->end() || !found->is_string()) return {};
    return found->get<std::string>();
}

const Json* json_at(const Json& value, std::string_view pointer) {
    const Json* at = &value;
    std::size_t from = 0;
    if (pointer.empty()) return at;
    if (pointer.front() != '/') return nullptr;
    while (from < pointer.size()) {
        const std::size_t begin = from + 1;
        // A missing slash is cut to the pointer's size, so the last token runs to the end. "/a/0"
        // gives "a" with from at 2, then "0" with from at 4, which ends the loop.
        const std::size_t end = std::min(pointer.find('/', begin), pointer.size());
        const std::string_view token = pointer.substr(begin, end - begin);
        if (at->is_object()) {
            auto found = at->find(std::string(token));
            if (found == at->end()) return nullptr;
            at = &*found;
        } else if (at->is_array()) {
            // Nine digits reach at most 999999999, so the index built below cannot overflow. The
            // digit test also refuses signs and blanks.
            if (token.empty() || token.size() > 9 ||
                !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return nullptr;
            std::size_t index = 0;
            for (char c : token) index = index * 10 + static_cast<std::size_t>(c - '0');
            if (index >= at->size()) return nullptr;
            at = &(*at)[index];
        } else {
            return nullptr;
        }
        from = end;
    }
    return at;
}

}  // namespace qv::youtube_live
