/*
 * Keeps one channel's chat alive by repeating a cycle: look up the chat room over HTTP, run a
 * connection until it ends, report the state, pause. The generation handed in by the registry is
 * checked between these steps and is what ends the loop once the channel is left. The token and
 * address requests share one JSON POST helper, which folds each kind of failure into an empty
 * answer, so their callers handle a single failure case.
 */
#include "kick_chat/session.h"

#include <algorithm>
#include <limits>

#include "base/product.h"
#include "base/service_urls.h"
#include "base/sorted_json.h"
#include "kick/hosts.h"
#include "kick/web_api.h"
#include "kick_chat/connection.h"
#include "kick_chat/registry.h"
#include "kick_chat/websocket.h"

namespace qv::kick_chat {

namespace {

using namespace std::chrono_literals;

// Replaces the back-off while the channel does not exist; it is longer than the 30 second cap that
// the other failures reach.
constexpr auto kNotFoundDelay = 60s;

// The pointer leads into `object`, so that document must outlive it. Null stands for both a
// missing key and a value that is not an object, which lets lookups be chained with one null test
// each.
const Json* member(const Json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::string realtime_api(std::string_view path) {
    return service_url("kick-realtime") + std::string(path);
}

}  // namespace

std::string kick_chat_user_agent() {
    return std::string(product::kName) + "/" + product::kVersion + " (+" + product::kWebSite + ")";
}

net::HttpClientOptions kick_http_client_options() {
    net::HttpClientOptions options;
    options.user_agent = kick_chat_user_agent();
    options.timeouts.total = 10s;
    return options;
}

KickChatroomLookup lookup_kick_chatroom(const net::HttpClient& client, std::string_view slug) {
    auto request = net::HttpRequest::get(kick::kick_channel_api_url(slug));
    request.headers.set("accept", "application/json");
    auto answer = client.send(request);
    if (!answer) return {ChatroomLookupKind::Unreachable};
    // Has to come before the general status test, which would turn a 404 into Refused and lose the
    // longer pause.
    if (answer->status == 404) return {ChatroomLookupKind::NotFound};
    if (!answer->ok()) return {ChatroomLookupKind::Refused};
    auto body = answer->json();
    if (!body) return {ChatroomLookupKind::Unreachable};
    const Json* chatroom = member(*body, "chatroom");
    const Json* id = chatroom ? member(*chatroom, "id") : nullptr;
    if (id == nullptr || !id->is_number_integer()) return {ChatroomLookupKind::Unreachable};
    // Unsigned values are read first because an id above the signed 64-bit maximum would not
    // survive the signed read below.
    if (id->is_number_unsigned()) return {ChatroomLookupKind::Found, id->get<std::uint64_t>()};
    const auto value = id->get<std::int64_t>();
    if (value < 0) return {ChatroomLookupKind::Unreachable};
    return {ChatroomLookupKind::Found, std::uint64_t(value)};
}

std::optional<Json> post_kick_json(const net::HttpClient& client, const std::string& url, const Json& body) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = dump_sorted_compact(body);
    request.headers.set("content-type", "application/json");
    request.headers.set("accept", "application/json");
    auto answer = client.send(request);
    if (!answer || !answer->ok()) return std::nullopt;
    auto parsed = answer->json();
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

std::optional<std::string> request_kick_guest_token(const net::HttpClient& client,
                                                    const std::string& client_id) {
    auto answer = post_kick_json(client, realtime_api("/api/v1/realtime/auth/connection"),
                                 Json{{"client_id", client_id}});
    if (!answer) return std::nullopt;
    const Json* data = member(*answer, "data");
    const Json* token = data ? member(*data, "token") : nullptr;
    // The type test must precede `get_ref`, which throws when the value is not a string.
    if (token == nullptr || !token->is_string() || token->get_ref<const std::string&>().empty())
        return std::nullopt;
    return token->get<std::string>();
}

std::string kick_default_ws_url() {
    return service_url("kick-realtime-ws") + "/connection/websocket";
}

bool is_usable_kick_ws_url(std::string_view url) {
    if (!url.starts_with("wss://")) return false;
    auto address = parse_wss_address(url);
    auto configured = parse_wss_address(service_url("kick-realtime-ws"));
    // Whole parsed hosts are compared, so letter case does not matter and a longer name that
    // merely begins with the configured one does not match. If the configured address itself does
    // not parse, no url is accepted.
    return address && configured && address->host == configured->host;
}

std::string request_kick_connection_url(const net::HttpClient& client, const std::string& client_id) {
    Json body = Json::object();
    body["capabilities"] = Json{{"accepted_providers", Json::array({Json{{"provider", "centrifugo"}}})}};
    body["client"] = Json{{"id", client_id}, {"type", "web"}};
    auto answer = post_kick_json(client, realtime_api("/api/v1/realtime/connection"), body);
    const Json* data = answer ? member(*answer, "data") : nullptr;
    const Json* connections = data ? member(*data, "connections") : nullptr;
    // Any failure up to here, from transport to an unexpected shape, ends in the default address,
    // so the caller gets an address in every case.
    if (connections == nullptr || !connections->is_array()) return kick_default_ws_url();
    for (const Json& connection : *connections) {
        const Json* provider = member(connection, "provider");
        if (provider == nullptr || *provider != "centrifugo") continue;
        // Only the first centrifugo connection is looked at, usable or not.
        const Json* credentials = member(connection, "credentials");
        const Json* url = credentials ? member(*credentials, "url") : nullptr;
        if (url != nullptr && url->is_string() && is_usable_kick_ws_url(url->get_ref<const std::string&>()))
            return url->get<std::string>();
        break;
    }
    return kick_default_ws_url();
}

std::chrono::milliseconds kick_retry_delay(std::uint32_t attempts,
                                           std::optional<std::chrono::milliseconds> suggested) {
    if (suggested) return *suggested;
    // Attempts 1, 2, 3 and 4 give 2000, 4000, 8000 and 16000 ms; attempt 5 would give 32000 and is
    // cut to 30000. Zero is treated like 1 so the subtraction cannot wrap, and the limit of 16
    // keeps the shift well inside 64 bits.
    const std::uint32_t shift = std::min<std::uint32_t>(attempts == 0 ? 0 : attempts - 1, 16);
    return std::chrono::milliseconds(std::min<std::uint64_t>(std::uint64_t(2000) << shift, 30000));
}

void run_kick_chat_session(KickChatSink& sink, const std::string& slug, std::uint64_t generation,
                           runtime::TaskClock& clock) {
    const net::HttpClient client(kick_http_client_options());
    std::uint32_t attempts = 0;
    for (;;) {
        if (!kick_channel_wanted(slug, generation)) return;
        std::optional<std::chrono::milliseconds> suggested;
        const KickChatroomLookup lookup = lookup_kick_chatroom(client, slug);
        switch (lookup.kind) {
            case ChatroomLookupKind::Found: {
                bool connected = false;
                run_kick_chat_connection(
                    {sink, slug, lookup.chatroom_id, generation, client, clock, connected});
                // Checked before reporting, so a session that was replaced during its connection
                // does not overwrite the newer session's state with a disconnect.
                if (!kick_channel_wanted(slug, generation)) return;
                // A cycle that got connected starts the back-off afresh: the count becomes 1 below
                // and the next pause is 2 seconds.
                if (connected) attempts = 0;
                sink.status(slug, false, std::nullopt);
                break;
            }
            case ChatroomLookupKind::NotFound:
                sink.status(slug, false, "missing");
                suggested = kNotFoundDelay;
                break;
            case ChatroomLookupKind::Refused:
                sink.status(slug, false, "blocked");
                break;
            case ChatroomLookupKind::Unreachable:
                sink.status(slug, false, "unreachable");
                break;
        }
        if (!kick_channel_wanted(slug, generation)) return;
        // Failures of different kinds share this count: after three NotFound cycles, an
        // Unreachable one is attempt 4 and waits 16 seconds. Stopping at the maximum avoids a wrap
        // to 0.
        if (attempts < std::numeric_limits<std::uint32_t>::max()) ++attempts;
        // The empty stop token can never ask for a stop, so leaving the channel does not shorten
        // the pause; the check at the top of the loop notices it afterwards. A false answer from
        // the clock ends the session.
        if (!clock.sleep_for(std::stop_token(), kick_retry_delay(attempts, suggested))) return;
    }
}

}  // namespace qv::kick_chat
