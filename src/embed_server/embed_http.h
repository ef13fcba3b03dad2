#pragma once
// The embed server's one-request HTTP: what a received request head is answered, and the response
// bytes. Pure functions, so every answer can be checked without a socket.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::embed_server {

inline constexpr std::string_view kWrapperPath = "/youtube-wrapper";
// The only page allowed to frame the wrapper.
inline constexpr std::string_view kAppOrigin = "app://localhost";

struct EmbedResponse {
    int status = 0;
    std::string_view reason;
    std::string_view content_type;
    std::string body;
};

// 200 with `page` for "GET /youtube-wrapper[?...]" whose Host names this server (else 403), 400 for
// a first line of fewer than two words (bytes that are not UTF-8 count as an empty request), 404
// for anything else.
EmbedResponse answer_embed_request(std::string_view received, std::uint16_t port, std::string_view page);

// Head and body as sent: the status line, Content-Type, Content-Length, Cache-Control: no-store,
// Connection: close, then the framing and sniffing guards.
std::string write_embed_response(const EmbedResponse& response);

}  // namespace qv::embed_server
