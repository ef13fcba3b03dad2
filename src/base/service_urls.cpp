#include "base/service_urls.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <span>

#include "base/json.h"

namespace qv {

namespace {

std::mutex g_mutex;
std::map<std::string, std::string, std::less<>> g_overrides;

// A WebSocket key (its built-in address is wss://) takes only a wss:// stand-in, the others http(s).
bool is_loopback_address(const std::string& url, bool websocket) {
    static constexpr const char* kHttp[] = {"http://127.0.0.1", "https://127.0.0.1"};
    static constexpr const char* kWebSocket[] = {"wss://127.0.0.1"};
    for (const char* prefix :
         websocket ? std::span<const char* const>(kWebSocket) : std::span<const char* const>(kHttp)) {
        std::string_view p(prefix);
        if (url.compare(0, p.size(), p) == 0) {
            char next = url.size() > p.size() ? url[p.size()] : '\0';
            return next == '\0' || next == ':' || next == '/';
        }
    }
    return false;
}

}  // namespace

const std::vector<ServiceUrl>& builtin_service_urls() {
    static const std::vector<ServiceUrl> table = {
        {"account", "https://account.quorvanto.com"},
        {"zernio", "https://zernio.com"},
        {"twitch-gql", "https://gql.twitch.tv"},
        {"twitch-clips", "https://clips.twitch.tv"},
        // Twitch chat, IRC over a secure WebSocket, which the interface reads itself.
        {"twitch-irc", "wss://irc-ws.chat.twitch.tv"},
        // Twitch's playlist service (live and past-broadcast master playlists) and its web site, which
        // media requests name as their referrer and origin.
        {"twitch-usher", "https://usher.ttvnw.net"},
        {"twitch-web", "https://www.twitch.tv"},
        {"kick-api", "https://kick.com"},
        // Emote services the interface reads itself when it builds chat records.
        {"7tv-api", "https://7tv.io"},
        {"bttv-api", "https://api.betterttv.net"},
        // Kick's live playlists and their segments are served under this domain and its subdomains.
        {"kick-media", "https://live-video.net"},
        // Kick's realtime API (guest tokens, chat connection addresses) and its chat WebSocket endpoint.
        {"kick-realtime", "https://web.kick.com"},
        {"kick-realtime-ws", "wss://websockets.kick.com"},
        {"youtube-web", "https://www.youtube.com"},
        // YouTube's push-signalling service, which tells when new live chat waits.
        {"youtube-signaler", "https://signaler-pa.youtube.com"},
        // YouTube's privacy-enhanced player host, for embeds that set no cookies.
        {"youtube-nocookie", "https://www.youtube-nocookie.com"},
        // Release downloads: the public code host (tools, the whisper program) and the maker's content host.
        {"code-host", "https://github.com"},
        {"content-host", "https://cdn.quorvanto.com"},
        // The public model hub: whisper models and the voice detector.
        {"model-hub", "https://huggingface.co"},
    };
    return table;
}

std::string service_url(std::string_view key) {
    {
        std::lock_guard lock(g_mutex);
        if (auto it = g_overrides.find(key); it != g_overrides.end()) return it->second;
    }
    for (const auto& row : builtin_service_urls())
        if (key == row.key) return row.base;
    std::fprintf(stderr, "unknown service key %.*s\n", int(key.size()), key.data());
    std::abort();
}

void apply_service_url_overrides(const char* json_text) {
    if (json_text == nullptr || *json_text == '\0') return;
    Json parsed = Json::parse(json_text, nullptr, false);
    if (!parsed.is_object()) {
        std::fprintf(stderr, "QV_SERVICE_URLS is not a JSON object; ignored\n");
        return;
    }
    std::lock_guard lock(g_mutex);
    for (auto& [key, value] : parsed.items()) {
        const ServiceUrl* known = nullptr;
        for (const auto& row : builtin_service_urls())
            if (key == row.key) known = &row;
        const bool websocket = known && std::string_view(known->base).starts_with("wss://");
        if (!known || !value.is_string() || !is_loopback_address(value.get<std::string>(), websocket)) {
            std::fprintf(stderr, "QV_SERVICE_URLS: entry %s ignored\n", key.c_str());
            continue;
        }
        std::string base = value.get<std::string>();
        while (!base.empty() && base.back() == '/') base.pop_back();
        g_overrides[key] = base;
    }
}

}  // namespace qv
