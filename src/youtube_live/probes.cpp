/*
 * Finds out from public pages whether a channel is live, whether a video can be recorded, and
 * which handle belongs to an address or a video. The entry points share one path: parse the input,
 * fetch a page, rule out refusals, then scrape values from its text. The live probe can go
 * further, to the channel's feed and a metadata call for each of its first videos. Offline,
 * unreachable and blocked pages are JSON answers of that probe, while the channel lookups report
 * such trouble as errors. No state is kept between calls.
 */
#include "youtube_live/probes.h"

#include <array>

#include "base/sorted_json.h"
#include "base/utf8.h"
#include "net/url_text.h"
#include "sites/web_address.h"
#include "youtube_live/innertube.h"
#include "youtube_live/pages.h"
#include "youtube_streams/handle.h"

namespace qv::youtube_live {

namespace {

// Carries no separator of its own: callers put "?" or "&" in front, depending on whether the
// address already has a query.
constexpr std::string_view kLanguageQuery = "hl=en&persist_hl=1";
// Ends at the equals sign, since scrape_json_object_after moves on to the first brace by itself.
constexpr std::string_view kPlayerMarker = "ytInitialPlayerResponse =";
// Each probed video costs one request, so this caps what a single live probe sends after reading
// the feed.
constexpr std::size_t kFeedVideosProbed = 6;
constexpr std::string_view kBadChannelAddress = "Endereço de canal inválido";

// First path segments that channel_page_path refuses as channel names. Entries must be lower case,
// because the segment is lowered before the comparison.
constexpr std::array<std::string_view, 27> kReservedSegments = {
    "watch",  "shorts",          "live",   "embed",  "playlist", "results", "feed", "about",  "account",
    "gaming", "premium",         "music",  "movies", "hashtag",  "source",  "clip", "post",   "podcasts",
    "create", "howyoutubeworks", "trends", "ads",    "jobs",     "press",   "t",    "upload", "oembed"};

// Includes the key's opening quote, so a longer key that merely ends in the name does not match.
std::string quoted_key_marker(std::string_view name) {
    return "\"" + std::string(name) + "\":\"";
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Json unreachable(std::uint16_t status) {
    Json answer = Json::object();
    answer["status"] = "unreachable";
    answer["http_status"] = status;
    return answer;
}

Json blocked(std::string_view reason, const YoutubePage& page) {
    Json answer = Json::object();
    answer["status"] = "blocked";
    answer["reason"] = reason;
    answer["http_status"] = page.status;
    answer["bytes"] = page.body ? page.body->size() : 0;
    return answer;
}

// channel_id becomes JSON null when unknown, so the member is present either way. feed is how many
// ids the feed listed, not how many were probed.
Json offline(const std::optional<std::string>& channel_id, std::size_t feed) {
    Json answer = Json::object();
    answer["status"] = "offline";
    answer["channel_id"] = channel_id ? Json(*channel_id) : Json(nullptr);
    answer["feed"] = feed;
    return answer;
}

// via names the route that found the stream: "atalho" for the channel's /live page, "rss" for its
// feed.
Json live(std::string_view via, std::string video_id, std::string channel_id, std::string author,
          std::string title, const LiveChatContext& identity) {
    Json lookup = Json::object();
    lookup["videoId"] = std::move(video_id);
    lookup["channelId"] = std::move(channel_id);
    lookup["author"] = std::move(author);
    lookup["title"] = std::move(title);
    lookup["context"] = live_chat_context_json(identity);
    Json answer = Json::object();
    answer["status"] = "live";
    answer["via"] = via;
    answer["lookup"] = std::move(lookup);
    return answer;
}

// A missing or non-boolean value reads as false, so absent data never counts as live; the text
// "true" does not count either.
bool is_true(const Json* value) {
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Null in gives null out, so lookups can be chained without a check at each step. The result
// points into the object, which must outlive it.
const Json* member(const Json* object, const char* name) {
    if (object == nullptr || !object->is_object()) return nullptr;
    auto found = object->find(name);
    return found == object->end() ? nullptr : &*found;
}

// Keeps document order and duplicates. A tag that never closes ends the scan with the ids found so
// far.
std::vector<std::string> feed_video_ids(const std::optional<std::string>& body) {
    std::vector<std::string> ids;
    if (!body) return ids;
    constexpr std::string_view kOpen = "<yt:videoId>";
    constexpr std::string_view kClose = "</yt:videoId>";
    std::size_t from = 0;
    while (true) {
        const std::size_t open = body->find(kOpen, from);
        if (open == std::string::npos) break;
        const std::size_t start = open + kOpen.size();
        const std::size_t close = body->find(kClose, start);
        if (close == std::string::npos) break;
        ids.push_back(body->substr(start, close - start));
        from = close + kClose.size();
    }
    return ids;
}

// Joins the text pieces of the first "title" in the reply: runs "Ao " and "vivo" give "Ao vivo".
// The result is empty when that title has no runs array.
std::string live_title(const Json& value) {
    const Json* title = find_key_deep(value, "title");
    const Json* runs = member(title, "runs");
    std::string text;
    if (runs == nullptr || !runs->is_array()) return text;
    for (const Json& run : *runs)
        if (const Json* piece = member(&run, "text"); piece != nullptr && piece->is_string())
            text += piece->get<std::string>();
    return text;
}

std::string watch_address(const std::string& id) {
    return youtube_site() + "/watch?v=" + net::percent_encode(id) + "&" + std::string(kLanguageQuery);
}

// The handle a "@name" or ".../@name/..." input spells out, without asking the platform.
std::optional<std::string> handle_in_text(std::string_view input) {
    const std::string trimmed = trim_white_space(input);
    std::string_view s = trimmed;
    // The query and fragment go first, so an "@" inside them is not taken for a handle. With
    // neither present, npos keeps the whole text.
    s = s.substr(0, s.find_first_of("?#"));
    std::size_t start = 0;
    if (const std::size_t at = s.find("/@"); at != std::string_view::npos)
        start = at + 2;
    else if (s.starts_with("@"))
        start = 1;
    else
        return std::nullopt;
    // The run stops at the next slash, so a path of "/@nome/live" gives "nome".
    const std::size_t run = wide_name_run_bytes(s, start, "-._");
    if (run == 0) return std::nullopt;
    return std::string(s.substr(start, run));
}

// Strips the address in a fixed order: outer slashes, scheme, query, "www", "m.", then the domain,
// each step relying on the one before. What is left is split into segments: "/c/Nome/videos"
// becomes "/c/Nome", and a plain "/Nome" stays as it is.
Result<std::string> channel_page_path(std::string_view input) {
    std::string trimmed = trim_white_space(input);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    std::string_view s = trimmed;
    if (s.starts_with("https://"))
        s.remove_prefix(8);
    else if (s.starts_with("http://"))
        s.remove_prefix(7);
    s = s.substr(0, s.find_first_of("?#"));
    if (s.size() > 3 && s.starts_with("www")) {
        s.remove_prefix(3);
        if (s.starts_with(".")) s.remove_prefix(1);
    }
    if (s.size() < 2) return error(std::string(kBadChannelAddress));
    if (s.starts_with("m.")) s.remove_prefix(2);
    const std::string domain = std::string(sites::kYoutubeMainDomain) + "/";
    if (!s.starts_with(domain)) return error(std::string(kBadChannelAddress));
    s.remove_prefix(domain.size());
    std::vector<std::string_view> segments;
    // Doubled slashes leave no empty segments: "c//Nome" gives "c" and "Nome". The last segment
    // ends at the size, which pushes from past it and ends the loop.
    for (std::size_t from = 0; from <= s.size();) {
        const std::size_t slash = std::min(s.find('/', from), s.size());
        if (slash > from) segments.push_back(s.substr(from, slash - from));
        from = slash + 1;
    }
    if (segments.empty()) return error(std::string(kBadChannelAddress));
    // Segments go into the address encoded, so none can climb out of the path or add a query.
    for (std::string_view segment : segments)
        if (segment == "." || segment == "..") return error(std::string(kBadChannelAddress));
    const std::string_view first = segments[0];
    // These three need a name behind them, so "/channel" alone is refused. Segments after the
    // second are dropped.
    if (first == "channel" || first == "user" || first == "c") {
        if (segments.size() < 2) return error(std::string(kBadChannelAddress));
        return "/" + std::string(first) + "/" + net::percent_encode_keeping_escapes(segments[1]);
    }
    const std::string lower = ascii_lower(first);
    for (std::string_view reserved : kReservedSegments)
        if (lower == reserved) return error(std::string(kBadChannelAddress));
    // resolve_channel tries handle_in_text first, so an "@" that gets this far has no usable name
    // behind it.
    if (first.starts_with("@")) return error(std::string(kBadChannelAddress));
    return "/" + net::percent_encode_keeping_escapes(first);
}

}  // namespace

// Asks the channel's /live page first and turns to the feed only when that page shows no running
// stream. Redirects aside, one call sends at most eight requests: the page, the feed and six
// metadata calls.
Result<std::string> probe_live(std::string_view input) {
    const auto handle = youtube_streams::parse_youtube_handle(input);
    if (!handle || handle->empty()) return error("Canal inválido");
    const YoutubePage page = fetch_youtube_page(youtube_site() + "/@" + net::percent_encode(*handle) +
                                                "/live?" + std::string(kLanguageQuery));
    // A 403 or 429 arrives without a body, so it is answered here as "unreachable" with its
    // http_status; "blocked" is left for pages that did arrive.
    if (!page.body) return dump_compact(unreachable(page.status));
    if (is_youtube_rate_limited(page.final_url, page.body))
        return dump_compact(blocked("trafego incomum", page));
    const std::string& body = *page.body;
    // A page without ytInitialData is not taken for a channel page, because the scraping below
    // would misread it as offline. The final address tells a consent page from other strange ones.
    if (body.find("ytInitialData") == std::string::npos)
        return dump_compact(blocked(
            page.final_url.find("consent") != std::string::npos ? "consentimento" : "pagina estranha", page));

    const LiveChatContext identity = scrape_innertube_context(body);
    const auto player = scrape_json_object_after(body, kPlayerMarker);
    const Json* details = player ? member(&*player, "videoDetails") : nullptr;
    if (details != nullptr && !details->is_object()) details = nullptr;
    const bool is_live = is_true(member(details, "isLive"));
    const Json* status = player ? json_at(*player, "/playabilityStatus/status") : nullptr;
    const bool ok = status != nullptr && status->is_string() && status->get<std::string>() == "OK";
    const std::string video = string_field_or_empty(details, "videoId");
    // Status "OK" also holds for a video that is not live, so isLive and an id are required as
    // well before the feed is skipped.
    if (ok && is_live && !video.empty()) {
        std::string author = string_field_or_empty(details, "author");
        if (author.empty()) author = *handle;
        return dump_compact(live("atalho", video, string_field_or_empty(details, "channelId"),
                                 std::move(author), string_field_or_empty(details, "title"), identity));
    }

    auto channel_id = scrape_quoted_after(body, quoted_key_marker("externalId"));
    if (!channel_id) channel_id = scrape_quoted_after(body, quoted_key_marker("channelId"));
    // Without a channel id there is no feed to ask for, so the probe ends as offline with a null
    // channel_id and a feed of 0.
    if (!channel_id) return dump_compact(offline(std::nullopt, 0));
    const YoutubePage feed = fetch_youtube_page(
        youtube_site() + "/feeds/videos.xml?channel_id=" + net::percent_encode(*channel_id));
    // A feed that failed to load has no body and gives no ids, so the loop is skipped and the
    // answer is offline with a feed of 0.
    const std::vector<std::string> ids = feed_video_ids(feed.body);
    for (std::size_t i = 0; i < ids.size() && i < kFeedVideosProbed; ++i) {
        const InnertubeReply reply = post_innertube("updated_metadata", Json{{"videoId", ids[i]}}, identity);
        // A refusal ends the probe at once, which spares the platform further calls. It is an
        // error rather than "offline" because the remaining videos were not checked.
        if (reply.kind == InnertubeReply::Kind::Blocked) return error(blocked_error("updated_metadata"));
        // Any other failure costs just this video; the next one may still prove to be live.
        if (reply.kind == InnertubeReply::Kind::NoAnswer) continue;
        const Json* counter = find_key_deep(reply.value, "videoViewCountRenderer");
        // Only the title comes from this reply. The author is the handle that was asked for, and
        // the channel id is the one scraped from the page.
        if (is_true(member(counter, "isLive")))
            return dump_compact(live("rss", ids[i], *channel_id, *handle, live_title(reply.value), identity));
    }
    return dump_compact(offline(channel_id, ids.size()));
}

// Doubt counts as recordable: unreadable input, a failed or refused page and an unknown status all
// give true with a null reason. False needs a status from the player data that speaks against
// recording.
std::string video_recordable(std::string_view input) {
    const auto answer = [](bool recordable, const char* reason) {
        Json value = Json::object();
        value["reason"] = reason ? Json(reason) : Json(nullptr);
        value["recordable"] = recordable;
        return dump_sorted_compact(value);
    };
    const auto id = extract_youtube_video_id(input);
    if (!id) return answer(true, nullptr);
    const YoutubePage page = fetch_youtube_page(watch_address(*id));
    if (page.status == 403 || page.status == 429 || !page.body ||
        is_youtube_rate_limited(page.final_url, page.body))
        return answer(true, nullptr);
    const auto player = scrape_json_object_after(*page.body, kPlayerMarker);
    if (!player) return answer(true, nullptr);
    const Json* status = json_at(*player, "/playabilityStatus/status");
    const std::string text =
        status != nullptr && status->is_string() ? status->get<std::string>() : std::string();
    const bool is_live = is_true(json_at(*player, "/videoDetails/isLive"));
    // A video that plays but is not live is answered "offline", since playability alone does not
    // make it a running stream.
    if (text == "OK") return is_live ? answer(true, nullptr) : answer(false, "offline");
    if (text == "LIVE_STREAM_OFFLINE") return answer(false, "offline");
    if (text == "UNPLAYABLE" || text == "LOGIN_REQUIRED" || text == "AGE_CHECK_REQUIRED")
        return answer(false, "restricted");
    if (text == "ERROR") return answer(false, "unavailable");
    return answer(true, nullptr);
}

Result<std::string> resolve_channel(std::string_view input) {
    if (auto handle = handle_in_text(input)) return *handle;
    // TRY hands an address error straight back to the caller, so no request is sent for an address
    // that was refused.
    const std::string path = TRY(channel_page_path(input));
    const YoutubePage page = fetch_youtube_page(youtube_site() + path + "?" + std::string(kLanguageQuery));
    constexpr std::string_view kSubject = "página do canal";
    // Tested before the body, because these answers have none and would otherwise be reported as a
    // page that did not respond.
    if (page.status == 403 || page.status == 429) return error(blocked_error(kSubject));
    if (!page.body) return error("A página do canal não respondeu");
    if (is_youtube_rate_limited(page.final_url, page.body)) return error(blocked_error(kSubject));
    // The marker already contains "/@", so a value of "/@nome" is scraped as "nome".
    if (auto canonical = scrape_quoted_after(*page.body, quoted_key_marker("canonicalBaseUrl") + "/@"))
        return *canonical;
    if (auto vanity = scrape_quoted_after(*page.body, quoted_key_marker("vanityChannelUrl"))) {
        // A value ending in "/@nome" gives "nome". One without "/@" is taken whole, and the slash
        // test below then refuses it if it is a path or an address.
        const std::size_t at = vanity->rfind("/@");
        const std::string part = at == std::string::npos ? *vanity : vanity->substr(at + 2);
        if (!part.empty() && part.find('/') == std::string::npos) return part;
    }
    return error("Não deu para descobrir o canal deste endereço");
}

Result<std::string> channel_for_video(std::string_view input) {
    const auto id = extract_youtube_video_id(input);
    if (!id) return error("Endereço de vídeo inválido");
    const YoutubePage page = fetch_youtube_page(watch_address(*id));
    constexpr std::string_view kSubject = "página do vídeo";
    if (page.status == 403 || page.status == 429) return error(blocked_error(kSubject));
    if (!page.body) return error("A página do vídeo não respondeu");
    if (is_youtube_rate_limited(page.final_url, page.body)) return error(blocked_error(kSubject));
    std::string handle;
    if (auto owner = scrape_quoted_after(*page.body, quoted_key_marker("ownerProfileUrl"))) {
        const std::size_t at = owner->rfind('@');
        handle = at == std::string::npos ? *owner : owner->substr(at + 1);
    }
    // Reached with an empty handle when the owner address is missing, is empty or ends in "@"; the
    // canonical address is then the last source.
    if (handle.empty()) {
        auto canonical = scrape_quoted_after(*page.body, quoted_key_marker("canonicalBaseUrl") + "/@");
        if (!canonical) return error("Não deu para descobrir o canal deste vídeo");
        handle = *canonical;
    }
    // Only the handle is required. Without player data the answer still goes out, with empty
    // author, channelId and title and with isLive false.
    const auto player = scrape_json_object_after(*page.body, kPlayerMarker);
    const Json* details = player ? member(&*player, "videoDetails") : nullptr;
    if (details != nullptr && !details->is_object()) details = nullptr;
    Json answer = Json::object();
    answer["author"] = string_field_or_empty(details, "author");
    answer["channelId"] = string_field_or_empty(details, "channelId");
    answer["handle"] = handle;
    answer["isLive"] = is_true(member(details, "isLive"));
    answer["title"] = string_field_or_empty(details, "title");
    return dump_sorted_compact(answer);
}

}  // namespace qv::youtube_live
