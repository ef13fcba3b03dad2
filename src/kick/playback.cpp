#include "kick/playback.h"

#include <optional>

#include "base/utf8.h"
#include "kick/web_api.h"

namespace qv::kick {

namespace {

bool is_channel_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Trimmed, without leading '@', lower case; empty when anything else than [a-z0-9_-] is left.
std::string channel_slug(std::string_view channel) {
    std::string slug = trim_white_space(channel);
    auto first = slug.find_first_not_of('@');
    slug.erase(0, first == std::string::npos ? slug.size() : first);
    for (char& c : slug)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (char c : slug)
        if (!is_channel_character(c)) return {};
    return slug;
}

// The playback address when it is an https playlist on the delivery network.
std::optional<std::string> live_playback_address(const Json& document, const KickHosts& hosts) {
    auto member = document.find("playback_url");
    if (member == document.end() || !member->is_string()) return std::nullopt;
    std::string address = trim_white_space(member->get_ref<const std::string&>());
    if (address.size() < 8 || !address.starts_with("https://") || address.find(".m3u8") == std::string::npos)
        return std::nullopt;
    // Only the delivery network's own hosts are fetched now and played later.
    auto parsed = parse_absolute_address(address);
    if (!parsed || !is_kick_media_host(parsed->host, hosts.media_domain)) return std::nullopt;
    return address;
}

// The first "https://" after the first "recording_url", up to white space, '"' or '\'.
std::optional<std::string> recording_playlist(std::string_view page) {
    auto key = page.find("recording_url");
    if (key == std::string_view::npos) return std::nullopt;
    auto start = page.find("https://", key);
    if (start == std::string_view::npos) return std::nullopt;
    auto end = page.find_first_of(" \t\n\r\f\v\"\\", start);
    std::string_view candidate = page.substr(start, end == std::string_view::npos ? end : end - start);
    if (candidate.find(".m3u8") == std::string_view::npos) return std::nullopt;
    return std::string(candidate);
}

}  // namespace

Result<std::string> resolve_kick_live_url(std::string_view channel, const KickHosts& hosts) {
    std::string slug = channel_slug(channel);
    if (slug.empty()) return error("Canal inválido");
    Json document = TRY(kick_get_json(kick_channel_api_url(slug, hosts), hosts));
    if (!document.is_object()) return error("O canal não está no ar");
    auto live = document.find("livestream");
    if (live == document.end() || live->is_null()) return error("O canal não está no ar");
    auto address = live_playback_address(document, hosts);
    if (!address) return error("A Kick não trouxe o endereço da transmissão");
    // A live channel whose playlist cannot be fetched is treated as not on the air.
    auto playlist = kick_get_text(*address, hosts);
    if (!playlist || playlist->find("#EXTM3U") == std::string::npos) return error("O canal não está no ar");
    return *address;
}

Result<std::string> resolve_kick_media_url(std::string_view url, const StreamUrlResolver& fallback,
                                           const KickHosts& hosts) {
    std::string address = trim_white_space(url);
    if (address.empty()) return error("Endereço vazio");
    // The page's own playlist when it names one; a failed fetch is not reported, yt-dlp gets its turn.
    if (auto page = kick_get_text(address, hosts))
        if (auto playlist = recording_playlist(*page)) return std::move(*playlist);
    return fallback(address);
}

}  // namespace qv::kick
