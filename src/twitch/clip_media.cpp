/*
 * Turns a clip's address or slug into a signed file address. The slug goes into a GraphQL query,
 * the answer becomes a list of qualities that share one signature and token suffix, and one entry
 * is picked from it. Reading the answer and picking do no network work; the request is made in
 * fetch_twitch_clip_access. The list keeps the order of the answer, and the picking depends on
 * that order. The command at the end takes a slug, not an address, and sets no height limit, so it
 * gets the first entry.
 */
#include "twitch/clip_media.h"

#include <charconv>

#include "base/ascii.h"
#include "net/url_text.h"
#include "sites/web_address.h"
#include "twitch/gql.h"

namespace qv::twitch {

namespace {

constexpr const char* kNoFiles = "Este clipe não expôs nenhum arquivo";

bool is_slug_text(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Splits on '/' and drops empty pieces, so "/channel//clip/AbC/" gives channel, clip and AbC. The
// views point into the caller's text, which must outlive the result.
std::vector<std::string_view> path_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        if (!segment.empty()) segments.push_back(segment);
        // On the last segment there is no slash, and npos + 1 wraps to 0: without this break
        // nothing would be removed and the loop would not end.
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

// A decimal u32 with an optional leading '+'; 0 for anything else.
std::uint32_t quality_height(const Json& quality) {
    if (!quality.is_string()) return 0;
    std::string_view text = quality.get_ref<const std::string&>();
    if (text.starts_with('+')) text.remove_prefix(1);
    // One '+' was taken off above, so "+720" gives 720 while "++720" and "+-1" give 0.
    if (text.empty() || text.front() == '+' || text.front() == '-') return 0;
    std::uint32_t value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A leftover tail and an overflow both count as no number: "720p" stops at the 'p', and
    // 4294967296 does not fit 32 bits.
    if (failure != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

// Asks contains() first because at() throws on a missing path. The result points into `document`
// and is valid only while that lives unchanged.
const Json* at_pointer(const Json& document, const char* pointer) {
    const Json::json_pointer where(pointer);
    return document.contains(where) ? &document.at(where) : nullptr;
}

}  // namespace

std::optional<std::string> twitch_clip_slug(std::string_view url) {
    auto address = sites::parse_web_address(trim_ascii(url));
    if (!address) return std::nullopt;
    std::string_view host = address->host;
    if (host.starts_with("www.")) host.remove_prefix(4);
    const auto segments = path_segments(address->path);

    std::optional<std::string_view> candidate;
    if (host == sites::kTwitchWebHost || host == sites::kTwitchMobileHost) {
        // "/clip/AbC" takes the second segment and "/somechannel/clip/AbC" the third. Segments
        // after the slug are ignored.
        if (segments.size() >= 2 && segments[0] == "clip")
            candidate = segments[1];
        else if (segments.size() >= 3 && segments[1] == "clip")
            candidate = segments[2];
    } else if (host == sites::kTwitchClipsHost && !segments.empty()) {
        candidate = segments[0];
    }
    if (!candidate || !is_slug_text(*candidate)) return std::nullopt;
    // The candidate is a view into the parsed address, which dies with this function, so the slug
    // is copied out.
    return std::string(*candidate);
}

std::string clip_access_query(std::string_view slug) {
    return "query { clip(slug: " + graphql_string(slug) +
           ") { videoQualities { quality sourceURL } playbackAccessToken(params: {platform: \"web\", "
           "playerBackend: \"mediaplayer\", playerType: \"site\"}) { signature value } } }";
}

Result<std::vector<ClipQuality>> clip_qualities_from_answer(const Json& answer) {
    const Json* clip = at_pointer(answer, "/data/clip");
    if (clip == nullptr) return error("Clipe não encontrado");
    const Json* signature = at_pointer(*clip, "/playbackAccessToken/signature");
    if (signature == nullptr || !signature->is_string()) return error("Sem assinatura para este clipe");
    const Json* token = at_pointer(*clip, "/playbackAccessToken/value");
    if (token == nullptr || !token->is_string()) return error("Sem token para este clipe");

    // The token is percent-encoded because it may hold characters that mean something in a query,
    // such as '&'. The suffix opens the query with its own '?' and is the same for each file of
    // the clip.
    const std::string suffix = "?sig=" + signature->get<std::string>() +
                               "&token=" + net::percent_encode(token->get_ref<const std::string&>());
    std::vector<ClipQuality> qualities;
    const Json* listed = at_pointer(*clip, "/videoQualities");
    if (listed != nullptr && listed->is_array()) {
        for (const Json& entry : *listed) {
            // An entry without a usable address is skipped and does not fail the clip. One with an
            // address but no numeric quality is kept with height 0.
            if (!entry.is_object()) continue;
            auto source = entry.find("sourceURL");
            if (source == entry.end() || !source->is_string()) continue;
            auto quality = entry.find("quality");
            qualities.push_back(
                {source->get<std::string>() + suffix, quality == entry.end() ? 0 : quality_height(*quality)});
        }
    }
    if (qualities.empty()) return error(kNoFiles);
    return qualities;
}

Result<std::vector<ClipQuality>> fetch_twitch_clip_access(std::string_view slug) {
    slug = trim_ascii(slug);
    // Tested after trimming, so a slug of blanks fails without a request. Other characters are let
    // through, since clip_access_query quotes the slug.
    if (slug.empty()) return error("Clipe inválido");
    Json answer = TRY(query_twitch_gql(clip_access_query(slug)));
    return clip_qualities_from_answer(answer);
}

std::optional<ClipQuality> choose_clip_quality(const std::vector<ClipQuality>& qualities,
                                               std::optional<std::uint32_t> max_height) {
    if (qualities.empty()) return std::nullopt;
    if (!max_height) return qualities.front();
    // Takes the first fit in list order, not the tallest: with 1080, 720, 480 a limit of 720 gives
    // 720, and a limit of 360 fits nothing and falls to the last, 480. Height 0 means unknown and
    // never counts as a fit.
    for (const auto& quality : qualities)
        if (quality.height >= 1 && quality.height <= *max_height) return quality;
    return qualities.back();
}

Result<std::string> resolve_twitch_clip_media(std::string_view slug,
                                              std::optional<std::uint32_t> max_height) {
    auto qualities = TRY(fetch_twitch_clip_access(slug));
    auto chosen = choose_clip_quality(qualities, max_height);
    if (!chosen) return error(kNoFiles);
    return std::move(chosen->url);
}

namespace {

struct ClipMediaArgs {
    std::string slug;
};

Result<std::string> fetch_twitch_clip_media(CommandContext&, const ClipMediaArgs& args) {
    std::string url = TRY(resolve_twitch_clip_media(args.slug, std::nullopt));
    // By default dump() throws on invalid UTF-8; the replace handler writes a replacement
    // character instead, so an odd address cannot make the command throw here.
    return Json{{"url", std::move(url)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::vector<CommandDef> twitch_clip_commands() {
    return {command<ClipMediaArgs>("fetch_twitch_clip_media", CommandKind::Async, fetch_twitch_clip_media,
                                   arg("slug", &ClipMediaArgs::slug))};
}

}  // namespace qv::twitch
