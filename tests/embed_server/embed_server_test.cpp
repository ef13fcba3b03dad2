/*
 * Drives the embedded HTTP server over real loopback sockets and compares the bytes it sends back.
 * RawClient passes its input on unaltered, so malformed, split and cut-off requests reach the
 * server as written. The fixture starts a server with small limits before each test, and its port
 * goes into the Host line that requests carry. The last two tests stand apart from the fixture:
 * one follows the port through binding and starting, the other reads the generated page as text.
 */
#include "embed_server/embed_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "embed_server/embed_http.h"
#include "embed_server/wrapper_page.h"
#include "support/command_harness.h"
#include "support/polling.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// A raw client connection to 127.0.0.1.
class RawClient {
  public:
    // A failed connect is kept in `connected` for the test to check, since gtest's ASSERT macros
    // can't be used in a constructor.
    explicit RawClient(std::uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // The object owns the descriptor, so clients are held in place or by unique_ptr: a copy would
    // close the same number twice.
    ~RawClient() { ::close(m_fd); }

    void send(std::string_view bytes) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; the default SIGPIPE would end
        // the whole test program. A failure here leaves this helper, not the calling test.
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Ends the sending side alone: the server sees end of stream while its answer can still be
    // read.
    void half_close() { ::shutdown(m_fd, SHUT_WR); }
    // Everything until the server closes (or `limit` passes).
    std::string read_all(std::chrono::milliseconds limit = 3s) {
        std::string received;
        // The deadline is fixed once, so bytes that trickle in don't extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char chunk[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{m_fd, POLLIN, 0};
            // The time left is tested first because a negative timeout makes poll wait without
            // end. The marker tells a timeout from a close: a test that expects "" fails if the
            // server kept the connection.
            if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0)
                return received + "(still open)";
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
            // Zero is an orderly close and a negative result an error such as a reset; both end
            // the read with whatever came before.
            if (got <= 0) return received;
            received.append(chunk, std::size_t(got));
        }
    }
    // Whether anything arrives within `wait`.
    bool quiet_for(std::chrono::milliseconds wait) {
        pollfd waiting{m_fd, POLLIN, 0};
        // A close by the server also wakes poll, so true means that neither bytes nor a close
        // came.
        return ::poll(&waiting, 1, int(wait.count())) == 0;
    }

    bool connected = false;

  private:
    int m_fd = -1;
};

std::string status_line(const std::string& response) {
    // Without a line end, find gives npos and the whole text comes back, so a timeout marker shows
    // up in the failure message.
    return response.substr(0, response.find("\r\n"));
}

class EmbedServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, and the port is read after the
        // start has succeeded.
        ASSERT_TRUE(embed_server::start_embed_server(state, limits));
        port = *state.port();
    }
    std::string host_line() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }
    // Uses one connection per request and relies on the server closing it, which is what ends
    // read_all before its limit.
    std::string exchange(std::string_view request) {
        RawClient client(port);
        EXPECT_TRUE(client.connected);
        client.send(request);
        return client.read_all();
    }

    // Small enough to be reached quickly in a test. A derived fixture can still change them in its
    // constructor, because SetUp hands them to the server later.
    EmbedServerLimits limits{.max_head_bytes = 8192, .read_limit = 600ms, .max_connections = 4};
    EmbedServerState state;
    std::uint16_t port = 0;
};

TEST_F(EmbedServerTest, TheWrapperIsServedWithTheFixedHeadAndGuards) {
    const std::string response =
        exchange("GET /youtube-wrapper?v=abc&nocookie=1 HTTP/1.1\r\n" + host_line() + "\r\n");
    const std::string& page = embed_server::wrapper_page();
    // The whole answer is compared, so a header that is added, lost or moved fails the test too.
    EXPECT_EQ(response, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                            std::to_string(page.size()) +
                            "\r\nCache-Control: no-store\r\nConnection: close\r\n"
                            "Content-Security-Policy: frame-ancestors app://localhost\r\n"
                            "X-Content-Type-Options: nosniff\r\n\r\n" +
                            page);
    const std::string by_name =
        exchange("GET /youtube-wrapper HTTP/1.1\r\nhost: LOCALHOST:" + std::to_string(port) + "\r\n\r\n");
    EXPECT_EQ(status_line(by_name), "HTTP/1.1 200 OK");
}

TEST_F(EmbedServerTest, RequestsAreAnsweredByTheirFirstLine) {
    struct Case {
        std::string request;
        std::string status;
    };
    // Method and path match exactly, so HEAD, a lower-case get and a trailing slash give 404. The
    // malformed rows lack a Host as well but give 400, so the first line is judged before the
    // Host. In the last row the Host line follows the blank line, where it no longer belongs to
    // the head.
    const Case cases[] = {
        {"GET /youtube-wrapper/ HTTP/1.1\r\n" + host_line() + "\r\n", "404 Not Found"},
        {"HEAD /youtube-wrapper HTTP/1.1\r\n" + host_line() + "\r\n", "404 Not Found"},
        {"get /youtube-wrapper HTTP/1.1\r\n" + host_line() + "\r\n", "404 Not Found"},
        {"GET\r\n\r\n", "400 Bad Request"},
        {"\r\n\r\n", "400 Bad Request"},
        {"GET /youtube-wrapper \xFF\xFE\r\n\r\n", "400 Bad Request"},
        {"GET /youtube-wrapper HTTP/1.1\r\n\r\n", "403 Forbidden"},  // no Host
        {"GET /youtube-wrapper HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n\r\n",
         "403 Forbidden"},
        {"GET /youtube-wrapper HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "403 Forbidden"},
        {"GET /youtube-wrapper HTTP/1.1\r\n\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n",
         "403 Forbidden"},
    };
    for (const auto& c : cases) {
        const std::string response = exchange(c.request);
        EXPECT_EQ(status_line(response), "HTTP/1.1 " + c.status) << c.request;
        // Three digits and a space come before the reason: "404 Not Found" gives "Not Found",
        // which is the body, and its 9 bytes are the Content-Length.
        const std::string reason = c.status.substr(4);
        EXPECT_TRUE(response.ends_with(
            "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reason.size()) +
            "\r\nCache-Control: no-store\r\nConnection: close\r\n"
            "Content-Security-Policy: frame-ancestors app://localhost\r\n"
            "X-Content-Type-Options: nosniff\r\n\r\n" +
            reason))
            << response;
    }
}

TEST_F(EmbedServerTest, AnEmptyRequestAndAHalfCloseAreAnsweredAtEndOfStream) {
    RawClient empty(port);
    empty.half_close();
    EXPECT_EQ(status_line(empty.read_all()), "HTTP/1.1 400 Bad Request");

    RawClient short_request(port);
    // There is no version, line end or Host, yet the answer is 404: end of stream completes the
    // head, and the path is judged before the Host.
    short_request.send("GET /x");
    short_request.half_close();
    EXPECT_EQ(status_line(short_request.read_all()), "HTTP/1.1 404 Not Found");
}

TEST_F(EmbedServerTest, ARequestSplitOverPacketsIsAnsweredOnceTheBlankLineArrives) {
    RawClient client(port);
    const std::string request = "GET /youtube-wrapper?v=dQw4w9WgXcQ HTTP/1.1\r\n" + host_line() + "\r\n";
    // Sends everything but the last byte in pieces of 7. A 20-byte request would go out as 7, 7
    // and 5 bytes, leaving the final one for later.
    for (std::size_t at = 0; at + 1 < request.size(); at += 7) {
        client.send(request.substr(at, std::min<std::size_t>(7, request.size() - 1 - at)));
        // The pause makes it likely that the pieces arrive in separate reads.
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(client.quiet_for(50ms)) << "no answer before the blank line is whole";
    client.send(request.substr(request.size() - 1));
    const std::string response = client.read_all();
    EXPECT_EQ(status_line(response), "HTTP/1.1 200 OK");
    // Searching from position 1 skips the status line at 0, so a second answer on the same
    // connection would be found.
    EXPECT_EQ(response.find("HTTP/1.1", 1), std::string::npos) << "answered once";
}

TEST_F(EmbedServerTest, OverlongAndSilentConnectionsAreClosedUnanswered) {
    RawClient overlong(port);
    // These 9005 bytes hold no line end and pass the 8192-byte head limit, so the head can't be
    // completed.
    overlong.send("GET /" + std::string(9000, 'a'));
    EXPECT_EQ(overlong.read_all(), "");

    RawClient silent(port);
    const auto started = std::chrono::steady_clock::now();
    // The client waits 4 s, far beyond the server's 600 ms, so it is the server that ends the
    // wait.
    EXPECT_EQ(silent.read_all(4s), "");
    // The bound is a little under 600 ms because the server's timer may start before `started` is
    // taken.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 550ms);
}

// Idle connections here outlive any pause of a busy machine, so they are still open when the excess one
// comes.
class EmbedServerFullTest : public EmbedServerTest {
  protected:
    // Runs before SetUp, so the server starts with this limit.
    EmbedServerFullTest() { limits.read_limit = 60s; }
};

TEST_F(EmbedServerFullTest, ExcessConnectionsAreClosedUnansweredUntilThereIsRoom) {
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < limits.max_connections; ++i) idle.push_back(std::make_unique<RawClient>(port));
    std::this_thread::sleep_for(150ms);  // all four accepted and waiting for their heads
    RawClient excess(port);
    // The request is valid, so an empty answer points to the connection limit and not to the
    // request.
    excess.send("GET /youtube-wrapper HTTP/1.1\r\n" + host_line() + "\r\n");
    EXPECT_EQ(excess.read_all(), "") << "closed unanswered";
    idle.clear();
    // Their connections end as the server reads their close: then there is room again.
    EXPECT_TRUE(qv::testing::wait_until(
        [&] {
            // Tried again until it succeeds, as the server notices the closed clients in its own
            // time.
            return status_line(exchange("GET /youtube-wrapper HTTP/1.1\r\n" + host_line() + "\r\n")) ==
                   "HTTP/1.1 200 OK";
        },
        std::chrono::seconds(10)));
}

TEST(EmbedServerPort, IsNullBeforeBindingAndThenFixed) {
    qv::testing::CommandHarness harness{embed_server::embed_server_commands()};
    // The harness holds this state, so the command and the direct calls below work on the same
    // object.
    auto& state = harness.states.emplace<EmbedServerState>();
    EXPECT_EQ(harness.call("get_embed_server_port").value(), Json(nullptr));
    EXPECT_EQ(embed_server::embed_origin(state), "");
    ASSERT_TRUE(embed_server::bind_embed_listener(state));
    const Json port = harness.call("get_embed_server_port").value();
    ASSERT_TRUE(port.is_number_unsigned());
    // Starting after a bind, and binding again, both succeed and keep the port, so an address
    // handed out after the first bind stays valid.
    ASSERT_TRUE(embed_server::start_embed_server(state));
    ASSERT_TRUE(embed_server::bind_embed_listener(state));
    EXPECT_EQ(harness.call("get_embed_server_port").value(), port);
    EXPECT_EQ(embed_server::embed_origin(state), "http://127.0.0.1:" + std::to_string(port.get<int>()));
}

TEST(WrapperPage, PostsToTheAppAndBuildsAPlayerOnlyForAVideoId) {
    const std::string page =
        embed_server::build_wrapper_page("https://yt.test", "https://nc.test</script>", "app://localhost");
    EXPECT_NE(page.find("<title>YouTube wrapper</title>"), std::string::npos);
    EXPECT_NE(page.find(R"(var APP_ORIGIN = "app://localhost";)"), std::string::npos);
    EXPECT_NE(page.find(R"(var PLAYER_HOST = "https://yt.test";)"), std::string::npos);
    EXPECT_NE(page.find(R"(var NO_COOKIE_HOST = "https://nc.test\u003c/script>";)"), std::string::npos);
    EXPECT_NE(page.find("/^[A-Za-z0-9_-]{11}$/"), std::string::npos);
    EXPECT_EQ(page.find("\"*\""), std::string::npos) << "never posts to every origin";
}

}  // namespace
}  // namespace qv
