// Kick live chat at full speed: a loopback chat server pushes publications as fast as it can, and they
// go through one connection attempt of the client (reading, classifying, envelopes) into a sink that
// appends them to an item's "chat.jsonl" in batches of 50, against a bare Beast read loop that only
// counts the same frames. Prints both rates, their ratio and how resident memory grows after the first
// second of the client's run.
//
//     bench_kick_chat [publications]      (default 200000)
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/decimal.h"
#include "base/service_urls.h"
#include "kick_chat/connection.h"
#include "kick_chat/registry.h"
#include "kick_chat/session.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "recording/chat/chat_file.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "support/wss_peer.h"
#include "timing.h"

using namespace qv;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// With 120 publications the sink writes 50, 50 and then the remaining 20.
constexpr std::size_t kBatch = 50;
const std::string kConnect = R"({"connect":{"name":"quorvanto","token":"T"},"id":1})";

// The chat message is itself a JSON string inside the push, hence its escaped quotes. `n` makes
// each id and offset distinct while sender ids repeat after 997: n = 1000 gives "m-1000", offset
// 1000 and sender 3.
std::string publication(std::size_t n) {
    return R"({"push":{"channel":"chatrooms.42.v2","pub":{"data":{"event":"App\\Events\\ChatMessageEvent",)"
           R"("data":"{\"id\":\"m-)" +
           std::to_string(n) +
           R"(\",\"chatroom_id\":42,\"content\":\"que jogada incrível KEKW\",\"type\":\"message\",)"
           R"(\"sender\":{\"id\":)" +
           std::to_string(n % 997) +
           R"(,\"username\":\"usuario\",\"identity\":{\"color\":\"#1E90FF\"}}}"},)"
           R"("offset":)" +
           std::to_string(n) + "}}}";
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    // 0 stands for "not found", where the status file or its line is missing.
    return 0;
}

std::string whole(double value) {
    return fixed_decimals(value, 0);
}

// Envelopes become chat records, appended 50 at a time.
class AppendingSink final : public kick_chat::KickChatSink {
  public:
    AppendingSink(ManagedStates& states, std::size_t expected) : m_states(states), m_expected(expected) {}

    // Touches `m_batch` and `m_count` without the lock, so calls must come one at a time; the
    // mutex guards only `m_done`, which the waiting thread reads.
    void envelope(std::string channel, std::string event, std::string data) override {
        m_batch.push_back(Json{{"kind", "kick"},
                               {"t", double(m_count) * 0.01},
                               {"channel", "kick:" + channel},
                               {"event", std::move(event)},
                               {"data", std::move(data)}});
        if (m_batch.size() == kBatch) flush();
        if (++m_count == m_expected) {
            // Writes the last, partly filled batch. When the expected count is a multiple of 50
            // the line above has just emptied it, and flush returns at once. Flushing before
            // `m_done` is set means the measured time includes every append.
            flush();
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_finished.notify_all();
        }
    }
    void status(std::string, bool, std::optional<std::string>) override {}

    void wait() {
        std::unique_lock lock(m_mutex);
        // The predicate covers both a spurious wake-up and a sink that finished before the wait
        // began.
        m_finished.wait(lock, [&] { return m_done; });
    }

  private:
    void flush() {
        if (m_batch.empty()) return;
        // A failed append ends the program, since a rate that left out lost batches would mean
        // nothing. "rec" must match the id of the item main saves.
        if (!recording::chat::append_chat_file(m_states, "rec", m_batch)) std::abort();
        m_batch.clear();
    }

    ManagedStates& m_states;
    std::size_t m_expected;
    std::size_t m_count = 0;
    std::vector<Json> m_batch;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
};

// The least any reader does: TLS, the handshake, then read and count.
double bare_read(testing::WssPeer& peer, std::size_t count) {
    asio::io_context io;
    ssl::context tls(ssl::context::tls_client);
    // The server's certificate has to chain to a CA found through OpenSSL's default paths, which
    // is why main creates the test CA first.
    tls.set_default_verify_paths();
    tls.set_verify_mode(ssl::verify_peer);
    websocket::stream<beast::ssl_stream<tcp::socket>> ws(io, tls);
    ws.next_layer().set_verify_callback(ssl::host_name_verification("127.0.0.1"));
    tcp::resolver resolver(io);
    asio::connect(ws.next_layer().next_layer(), resolver.resolve("127.0.0.1", std::to_string(peer.port())));
    ws.next_layer().handshake(ssl::stream_base::client);
    ws.handshake("127.0.0.1:" + std::to_string(peer.port()), "/connection/websocket");
    ws.write(asio::buffer(kConnect));
    beast::flat_buffer buffer;
    ws.read(buffer);  // the connect reply
    // A read appends to the buffer, so it is emptied after each message; otherwise it would grow
    // through the whole run.
    buffer.consume(buffer.size());
    // Counted before the subscribe command is sent. Taken afterwards, the count could already
    // include that frame, and the wait below would never end.
    const std::size_t frames_before = peer.frames().size();
    ws.write(asio::buffer(kick_chat::kick_subscribe_command(2, 42)));
    peer.wait_until([&](const auto& frames) { return frames.size() > frames_before; });
    const auto start = bench::Clock::now();
    peer.flood(count, publication);
    std::size_t seen = 0;
    ws.read(buffer);  // the subscribe reply
    buffer.consume(buffer.size());
    // Each read takes one whole message, so the loop ends after exactly `count` publications, the
    // subscribe reply having been read beforehand.
    while (seen < count) {
        ws.read(buffer);
        buffer.consume(buffer.size());
        ++seen;
    }
    const double ms = bench::ms_since(start);
    // The socket is dropped without a WebSocket closing handshake; the time is already taken, so
    // an error here changes nothing.
    beast::error_code ignored;
    ws.next_layer().next_layer().close(ignored);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    qv::testing::TempDir dir;
    // Set before the library state is made, so that a data folder resolved through this variable
    // lies in the temporary directory.
    qv::testing::ScopedEnv data_home("XDG_DATA_HOME", dir.path().string());
    qv::testing::TrustedTestCa trust;
    qv::testing::StubServer realtime(trust.server_identity());
    qv::testing::WssPeer peer(trust.server_identity());
    const Json overrides = {{"kick-realtime", realtime.base_url()}, {"kick-realtime-ws", peer.base_url()}};
    apply_service_url_overrides(dump_compact(overrides).c_str());
    realtime.on("POST", "/api/v1/realtime/auth/connection",
                qv::testing::StubResponse::json(200, R"({"data":{"token":"T"}})"));
    realtime.on("POST", "/api/v1/realtime/connection", qv::testing::StubResponse::json(500, "{}"));
    // One reply per command, as the bare reader expects exactly one message after each. The ids 1
    // and 2 echo those in `kConnect` and in its subscribe command.
    peer.set_responder([](const std::string& text) -> std::vector<std::string> {
        if (text.find("\"connect\"") != std::string::npos) return {R"({"id":1,"connect":{"ping":120}})"};
        if (text.find("\"subscribe\"") != std::string::npos) return {R"({"id":2,"subscribe":{}})"};
        return {};
    });

    ManagedStates states;
    auto& library = states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    {
        library::LibraryItem item;
        item.id = "rec";
        item.title = "Live";
        item.file_name = "Live/live/playlist.m3u8";
        item.type = library::ItemType::Recording;
        item.status = library::ItemStatus::Processing;
        item.date = "2026-01-02T03:04:05+00:00";
        // The lock ends with this block, before the sink starts working on the same states.
        auto locked = library.lock_items();
        locked.list() = {item};
        if (!locked.save()) return 1;
    }

    const double bare_ms = bare_read(peer, count);

    // The client: one attempt on the real clock, wanted until every publication went through.
    if (!kick_chat::kick_chat_registry().subscribe("bench", "benchchannel")) return 1;
    AppendingSink sink(states, count);
    const net::HttpClient client(kick_chat::kick_http_client_options());
    bool connected = false;
    // The peer still holds the bare reader's frames, so the client's are counted from here.
    const std::size_t frames_before = peer.frames().size();
    // The attempt runs until the channel is no longer wanted, so it needs its own thread while
    // main drives the flood.
    std::thread attempt([&] {
        kick_chat::run_kick_chat_connection(
            {sink, "benchchannel", 42, 1, client, runtime::system_task_clock(), connected});
    });
    // Two more frames mean connect and subscribe have both arrived; only then may the flood start.
    // Memory is sampled after this, which keeps the connection's set-up out of the growth.
    peer.wait_until([&](const auto& frames) { return frames.size() >= frames_before + 2; });
    const long rss_before = resident_kib();
    std::atomic<bool> sampling{true};
    std::atomic<long> rss_at_one_second{0}, rss_peak_after{0}, rss_peak{rss_before};
    const auto start = bench::Clock::now();
    std::thread sampler([&] {
        while (sampling) {
            const long now = resident_kib();
            // A separate load and store is enough, as this thread is the only writer while it
            // runs.
            rss_peak = std::max<long>(rss_peak, now);
            if (bench::ms_since(start) >= 1000) {
                // 0 marks "not sampled yet", so only the first sample at or after 1000 ms becomes
                // the baseline.
                if (rss_at_one_second == 0) rss_at_one_second = now;
                rss_peak_after = std::max<long>(rss_peak_after, now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    peer.flood(count, publication);
    sink.wait();
    // Taken before the sampler is joined, whose sleep of 20 ms would otherwise count.
    const double client_ms = bench::ms_since(start);
    sampling = false;
    sampler.join();
    // Must come before the join: it withdraws the subscription made under "bench", which lets the
    // attempt end.
    kick_chat::forget_window_kick_subscriptions("bench");
    attempt.join();

    const double client_rate = double(count) / (client_ms / 1000);
    const double bare_rate = double(count) / (bare_ms / 1000);
    // Highest sample since the baseline minus the baseline, never negative because the baseline is
    // itself one of those samples.
    const long growth = rss_at_one_second == 0 ? 0 : rss_peak_after - rss_at_one_second;
    std::printf("%zu publications; resident memory %s MiB before the flood\n", count,
                fixed_decimals(double(rss_before) / 1024, 1).c_str());
    std::printf("kick_chat_client: %s messages/s (aim ≥ 10000)\n", whole(client_rate).c_str());
    std::printf("kick_chat_bare_read: %s messages/s\n", whole(bare_rate).c_str());
    // Above 1 the client is slower: 3000 ms against 1500 ms prints 2.00.
    std::printf("kick_chat_client_vs_bare: ratio %s (client time over bare read time)\n",
                fixed_decimals(client_ms / bare_ms, 2).c_str());
    std::printf("kick_chat_rss_peak_growth: %s MiB\n",
                fixed_decimals(double(rss_peak - rss_before) / 1024, 1).c_str());
    std::printf("kick_chat_rss_growth_after_first_second: %s MiB (aim: flat)%s\n",
                fixed_decimals(double(growth) / 1024, 1).c_str(),
                rss_at_one_second == 0 ? " (the run ended within a second)" : "");
    return 0;
}
