#pragma once
// The small HTTP server on 127.0.0.1 that serves the YouTube wrapper page to the interface's frames.
// The listener is bound while the states are made, before "main" loads its first page, so the page
// policy can name the server's origin; the setup hook then starts accepting.
//
//     auto& embed = states.emplace<EmbedServerState>();
//     (void)embed_server::bind_embed_listener(embed);    // port set once
//     embed_server::start_embed_server(embed);           // accept loop, one thread per connection
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "runtime/task.h"
#include "shell/command.h"

namespace qv {

struct EmbedServerLimits {
    std::size_t max_head_bytes = 8192;  // a longer request head is dropped unanswered
    std::chrono::milliseconds read_limit{5000};
    int max_connections = 32;  // connections past this are closed at once
};

class EmbedServerState {
  public:
    EmbedServerState() = default;
    // Stops the accept loop and closes the listener (open connections finish on their own).
    ~EmbedServerState();
    EmbedServerState(const EmbedServerState&) = delete;
    EmbedServerState& operator=(const EmbedServerState&) = delete;

    // Empty until the listener is bound; never changes afterwards.
    std::optional<std::uint16_t> port() const;

    Result<void> bind_listener();
    Result<void> start_accepting(const EmbedServerLimits& limits);

  private:
    mutable std::mutex m_mutex;
    std::optional<std::uint16_t> m_port;
    int m_listen_fd = -1;
    runtime::LongTask m_accepting;
};

namespace embed_server {

// Binds 127.0.0.1:0 and keeps the port; a second call does nothing. Errors: "Erro ao iniciar
// servidor de embed: {}", "Erro ao ler porta do servidor de embed: {}".
Result<void> bind_embed_listener(EmbedServerState& state);

// Binds when not bound yet and starts the accept loop once; it runs until the state is destroyed.
Result<void> start_embed_server(EmbedServerState& state, const EmbedServerLimits& limits = {});

// Reads one request head from `fd`, answers it and closes `fd`.
void serve_embed_connection(int fd, std::uint16_t port, const EmbedServerLimits& limits);

// "http://127.0.0.1:PORT", or empty while the server is not bound.
std::string embed_origin(const EmbedServerState& state);

// get_embed_server_port: the port, or null before the listener is bound.
std::vector<CommandDef> embed_server_commands();

}  // namespace embed_server
}  // namespace qv
