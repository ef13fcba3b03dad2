/*
 * Fetches a picture and answers it as a data: URI, and fetches badge sets as text. The picture is
 * streamed through callbacks that can stop it at the head or at any chunk, each noting its reason
 * in a shared ImageTransfer. Once the send returns, those notes are read before the client's own
 * error, so the order of the checks decides which message the caller sees. The badge request needs
 * no callbacks and checks the finished answer.
 */
#include "chat_presets/image_fetch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/product.h"
#include "base/utf8.h"

namespace qv::chat_presets {

namespace {

// The connect timeout is lowered to the total when that is shorter. An empty allow_connect
// supplies no address check, as in the badge request.
net::HttpClient chat_client(std::chrono::milliseconds limit, net::ConnectCheck allow_connect = {},
                            int max_redirects = 10) {
    net::HttpClientOptions options;
    options.user_agent = std::string(product::kName) + "/" + product::kVersion + " (linux)";
    options.timeouts.total = limit;
    options.timeouts.connect = std::min<std::chrono::milliseconds>(limit, options.timeouts.connect);
    options.max_redirects = max_redirects;
    options.allow_connect = std::move(allow_connect);
    return net::HttpClient(std::move(options));
}

bool is_image_type(std::string_view media_type) {
    // Media types are case-insensitive, so "Image/PNG" has to pass.
    return ascii_lowercase(media_type).starts_with("image/");
}

// What the stream saw, so a stop it asked for can be told apart from a failed transfer.
struct ImageTransfer {
    // Stays 0 until a response head arrives.
    long status = 0;
    std::string media_type;
    bool not_an_image = false;
    bool too_large = false;
    std::string body;
};

}  // namespace

// Parameters are cut because the type is placed before ";base64" in the URI: "image/webp; q=1"
// becomes "image/webp". A missing or unprintable value counts as "image/png" and so passes the
// image test, while an empty one stays empty and fails it.
std::string image_media_type(const std::optional<std::string>& content_type) {
    if (!content_type) return "image/png";
    const bool printable = std::all_of(content_type->begin(), content_type->end(),
                                       [](char c) { return c == '\t' || (c >= 32 && c <= 126); });
    std::string type = printable ? *content_type : std::string("image/png");
    if (auto cut = type.find(';'); cut != std::string::npos) type.resize(cut);
    return type;
}

Result<std::string> fetch_image_data_uri(std::string_view url, const ImageFetchOptions& options) {
    const std::string address = trim_white_space(url);
    if (!address.starts_with("https://") && !address.starts_with("http://")) return error("URL inválida");

    // The check runs on curl's thread of this request; the flag tells a refusal from a dead host.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    auto client = chat_client(
        options.limit,
        [refused, allow = options.allow_address](const struct sockaddr* dialled) {
            // An empty allow function refuses every address.
            if (allow && allow(dialled)) return true;
            refused->store(true);
            return false;
        },
        kMaxImageRedirects);

    ImageTransfer transfer;
    auto request = net::HttpRequest::get(address);
    // Holds redirects to the two schemes accepted for the first address.
    request.allow_redirect = [](const std::string& target) {
        return target.starts_with("https://") || target.starts_with("http://");
    };
    // Returning false ends the transfer before any body is kept. The status is noted first so that
    // a 404 can be reported as "HTTP 404". The callbacks refer to the local `transfer`, which must
    // outlive the send.
    request.on_head = [&transfer](const net::HttpResponseHead& head) {
        transfer.status = head.status;
        if (head.status < 200 || head.status > 299) return false;
        transfer.media_type = image_media_type(head.headers.get("Content-Type"));
        transfer.not_an_image = !is_image_type(transfer.media_type);
        return !transfer.not_an_image;
    };
    request.on_chunk = [&transfer](std::string_view chunk) {
        // Tested before appending, so the body never passes the limit: exactly 2,000,000 bytes is
        // accepted, while 1,999,000 held plus a chunk of 1,500 stops the transfer.
        if (transfer.body.size() + chunk.size() > kMaxImageBytes) {
            transfer.too_large = true;
            return false;
        }
        transfer.body.append(chunk);
        return true;
    };

    auto answer = client.send(request);
    // Comes first because a refused address would otherwise be reported as an ordinary fetch
    // error.
    if (refused->load()) return error("Endereço de imagem não permitido");
    if (transfer.status != 0 && (transfer.status < 200 || transfer.status > 299))
        return error("HTTP " + std::to_string(transfer.status));
    if (transfer.not_an_image) return error("A resposta não é uma imagem");
    if (transfer.too_large) return error("Imagem vazia ou grande demais");
    if (!answer) {
        const auto& failure = answer.error();
        if (failure.response_started) return error("Erro ao ler imagem: " + failure.text);
        return error("Erro ao buscar imagem: " + failure.text);
    }
    if (!answer->ok()) return error("HTTP " + std::to_string(answer->status));
    // An empty body triggers none of the callbacks' stops, so it needs its own test.
    if (transfer.body.empty()) return error("Imagem vazia ou grande demais");
    // Base64 turns every 3 bytes into 4 characters, so the largest accepted picture yields
    // 2,666,668 characters after the prefix.
    return "data:" + transfer.media_type + ";base64," + base64_encode(transfer.body);
}

Result<std::string> fetch_twitch_badges(const std::optional<std::string>& room_id,
                                        const std::string& account_base, std::chrono::milliseconds limit) {
    std::string address = account_base + "/api/twitch/badges";
    // " 123 " is sent as "?broadcasterId=123", a blank id adds no query, and "12a" fails before
    // any request is made.
    if (room_id) {
        const std::string trimmed = trim_white_space(*room_id);
        if (!trimmed.empty()) {
            // Goes into the query as it stands, so only a numeric id is sent.
            if (!std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return error("roomId inválido");
            address += "?broadcasterId=" + trimmed;
        }
    }
    auto answer = chat_client(limit).send(net::HttpRequest::get(address));
    if (!answer) {
        const auto& failure = answer.error();
        if (failure.response_started) return error("Erro ao ler resposta: " + failure.text);
        return error("Erro ao buscar badges: " + failure.text);
    }
    if (!answer->ok()) return error("HTTP " + std::to_string(answer->status));
    // The body ends up in a JSON string, which has to be valid UTF-8.
    if (!is_valid_utf8(answer->body)) return error("Erro ao ler resposta: texto não é UTF-8 válido");
    return std::move(answer->body);
}

}  // namespace qv::chat_presets
