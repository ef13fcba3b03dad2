#include "base/service_urls.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/json.h"

namespace qv {

namespace {

std::mutex g_mutex;
std::map<std::string, std::string, std::less<>> g_overrides;

bool is_loopback_address(const std::string& url) {
    for (const char* prefix : {"http://127.0.0.1", "https://127.0.0.1"}) {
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
        {"kick-api", "https://kick.com"},
        // Kick's live playlists and their segments are served under this domain and its subdomains.
        {"kick-media", "https://live-video.net"},
        {"youtube-web", "https://www.youtube.com"},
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
        bool known = false;
        for (const auto& row : builtin_service_urls()) known = known || key == row.key;
        if (!known || !value.is_string() || !is_loopback_address(value.get<std::string>())) {
            std::fprintf(stderr, "QV_SERVICE_URLS: entry %s ignored\n", key.c_str());
            continue;
        }
        std::string base = value.get<std::string>();
        while (!base.empty() && base.back() == '/') base.pop_back();
        g_overrides[key] = base;
    }
}

}  // namespace qv
