#pragma once
// Chat pictures for the interface's canvases: an emote, badge or avatar fetched from the web and
// answered as a data: URI, and a Twitch channel's badge sets through the account service.
//
//     auto uri = fetch_image_data_uri(" https://cdn.example/emote.webp ", ImageFetchOptions{});
//     // "data:image/webp;base64,UklGR..."
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/address_checks.h"
#include "net/http_client.h"

struct sockaddr;

namespace qv::chat_presets {

inline constexpr std::size_t kMaxImageBytes = 2'000'000;
inline constexpr int kMaxImageRedirects = 5;
inline constexpr std::chrono::seconds kChatFetchLimit{10};

using net::is_public_address;

struct ImageFetchOptions {
    // Decides every address dialled, after each redirect too.
    net::ConnectCheck allow_address = is_public_address;
    std::chrono::milliseconds limit = kChatFetchLimit;
};

// Errors: "URL inválida", "Endereço de imagem não permitido", "Erro ao buscar imagem: {}", "HTTP {}",
// "A resposta não é uma imagem", "Erro ao ler imagem: {}", "Imagem vazia ou grande demais".
Result<std::string> fetch_image_data_uri(std::string_view url, const ImageFetchOptions& options);

// The media type of a Content-Type value: printable ASCII (and tabs) cut at its first ';', else
// "image/png".
std::string image_media_type(const std::optional<std::string>& content_type);

// "{base}/api/twitch/badges", with "?broadcasterId={roomId}" when roomId is not blank; the body as
// the service sent it. Errors: "roomId inválido", "Erro ao buscar badges: {}", "HTTP {}",
// "Erro ao ler resposta: {}".
Result<std::string> fetch_twitch_badges(const std::optional<std::string>& room_id,
                                        const std::string& account_base,
                                        std::chrono::milliseconds limit = kChatFetchLimit);

}  // namespace qv::chat_presets
