/*
 * Decides the answer to one received request head and turns an answer into bytes. The request line
 * is split into words, then the path and the Host header are checked, and the page or a short
 * plain-text refusal comes back. No state is kept, and the port is passed in because the Host
 * header must name it.
 */
#include "embed_server/embed_http.h"

#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"

namespace qv::embed_server {

namespace {

// `reason` is kept as a view, so callers must pass text that outlives the response, such as a
// literal.
EmbedResponse plain(int status, std::string_view reason) {
    return {status, reason, "text/plain", std::string(reason)};
}

// The words are views into `line`; a run of spaces separates only once, so no word is empty.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && is_ascii_space(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !is_ascii_space(line[at])) ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// A page fetched through any other name (a rebound DNS name, say) is refused.
bool names_this_server(std::string_view head, std::uint16_t port) {
    // Starting at the first line break skips the request line.
    std::size_t at = head.find('\n');
    while (at != std::string_view::npos) {
        const std::size_t start = at + 1;
        at = head.find('\n', start);
        std::string_view line = head.substr(start, at == std::string_view::npos ? head.npos : at - start);
        if (trim_ascii(line).empty()) break;  // end of the head
        // Only the first colon splits, so "Host: localhost:8080" keeps its port in the value.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (ascii_lowercase(trim_ascii(line.substr(0, colon))) != "host") continue;
        const std::string host = ascii_lowercase(trim_ascii(line.substr(colon + 1)));
        const std::string suffix = ":" + std::to_string(port);
        // The first Host line decides. The port is required, so a bare "localhost" is refused.
        return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
    }
    return false;
}

}  // namespace

// The path is judged before the host, so a foreign host asking for another path gets 404, not 403.
// The protocol version is not looked at.
EmbedResponse answer_embed_request(std::string_view received, std::uint16_t port, std::string_view page) {
    const std::string_view head = is_valid_utf8(received) ? received : std::string_view();
    const auto words = words_of(head.substr(0, head.find('\n')));
    if (words.size() < 2) return plain(400, "Bad Request");
    const std::string_view target = words[1];
    // Without a "?" find answers npos, and substr then takes the whole target.
    const std::string_view path = target.substr(0, target.find('?'));
    if (words[0] != "GET" || path != kWrapperPath) return plain(404, "Not Found");
    if (!names_this_server(head, port)) return plain(403, "Forbidden");
    return {200, "OK", "text/html; charset=utf-8", std::string(page)};
}

// Content-Length counts bytes, which is what std::string::size gives for UTF-8 text.
std::string write_embed_response(const EmbedResponse& response) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(response.reason) +
                      "\r\nContent-Type: " + std::string(response.content_type) +
                      "\r\nContent-Length: " + std::to_string(response.body.size()) +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n"
                      "Content-Security-Policy: frame-ancestors " +
                      std::string(kAppOrigin) + "\r\nX-Content-Type-Options: nosniff\r\n\r\n";
    out += response.body;
    return out;
}

}  // namespace qv::embed_server
