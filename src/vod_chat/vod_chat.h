#pragma once
// The chat of past broadcasts, page by page, for the interface's replay: Twitch through its GraphQL
// endpoint ("twitch-gql"), Kick through its web API ("kick-api"). Identifiers are checked before any
// request; the answer is the response body as text, never parsed here.
//
//     auto page = fetch_twitch_vod_chat_page("123", std::nullopt, 120.0);   // offset 120 s
//     auto next = fetch_twitch_vod_chat_page("123", cursor_from(page), std::nullopt);
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/http_client.h"

namespace qv::vod_chat {

struct VodRequestLimits {
    std::chrono::milliseconds whole_request{std::chrono::seconds(20)};  // headers and body together
    std::uint64_t max_body_bytes = std::uint64_t{16} << 20;             // checked while the body streams
};

// A fresh client for one request: a desktop browser's user agent and the limits above.
net::HttpClient vod_chat_client(const VodRequestLimits& limits = {});

// The answer of a sent request: "HTTP 404 Not Found" for a status outside 200–299, "Erro ao ler
// resposta: …" when the body failed (too large or too slow included), else the body as UTF-8 text
// (invalid sequences replaced). A request that failed before its response began is answered with
// `send_failure` followed by the cause.
Result<std::string> read_text_response(net::HttpResult<net::HttpResponse> sent,
                                       std::string_view send_failure);

// "query { video(id: ...) ... }" for a video id of digits (blanks around it are dropped).
// "ID de VOD inválido", "Erro ao buscar VOD: …".
Result<std::string> fetch_twitch_vod_meta(std::string_view video_id, const VodRequestLimits& limits = {});

// One page of comments: from the cursor when one is given (not blank), else from the offset in seconds
// (0 when absent or not positive). "ID de VOD inválido", "Erro ao buscar chat do VOD: …".
Result<std::string> fetch_twitch_vod_chat_page(std::string_view video_id,
                                               const std::optional<std::string>& cursor,
                                               std::optional<double> offset_seconds,
                                               const VodRequestLimits& limits = {});

// Kick's record of a video by its UUID (sent in lower case). "ID de vídeo inválido", "Erro ao buscar
// vídeo: …".
Result<std::string> fetch_kick_vod_meta(std::string_view video_uuid, const VodRequestLimits& limits = {});

// Kick's messages of a channel from a start time ("2024-05-01T18:30:00.000Z"). "start_time inválido",
// "Erro ao buscar chat: …".
Result<std::string> fetch_kick_vod_chat_page(std::uint64_t channel_id, std::string_view start_time,
                                             const VodRequestLimits& limits = {});

}  // namespace qv::vod_chat
