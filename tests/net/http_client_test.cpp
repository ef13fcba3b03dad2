/*
 * Drives HttpClient over real sockets against in-process stub servers and checks both sides of
 * each exchange: what the caller gets back, and what the server recorded. Most tests register a
 * handler by method and path, send one or more requests through the fixture's client, then compare
 * the result with server.requests(). Failures are told apart by HttpErrorKind, and request counts
 * show whether anything went out before the failure. The last test needs no server: it checks
 * url_origin and allow_hosts, the host filter that the redirect test plugs into allow_redirect.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::net {
namespace {

using namespace std::chrono_literals;
using testing::RecordedRequest;
using testing::StubResponse;
using testing::StubServer;
using testing::TrustedTestCa;

// The limits are short enough that a hanging test ends in seconds, yet the stalls of 20 s used
// below still outlast them. The user agent is compared word for word in the first test, so both
// places change together.
HttpClient quick_client() {
    HttpClientOptions options;
    options.user_agent = "Quorvanto/1.31.2 (linux)";
    options.timeouts.total = 10s;
    options.timeouts.connect = 5s;
    options.timeouts.inactivity = 5s;
    return HttpClient(options);
}

// Member order matters: server takes its certificate from trust in its initializer, so trust has
// to be built first, and it is destroyed last because members go in reverse order.
class HttpClientTest : public ::testing::Test {
  protected:
    TrustedTestCa trust;
    StubServer server{trust.server_identity()};
    HttpClient client = quick_client();
};

TEST_F(HttpClientTest, HttpsToTrustedStandInCarriesHeadersAndBody) {
    server.on("GET", "/hello", [](const RecordedRequest&) {
        auto response = StubResponse::text(200, "olá");
        response.headers.emplace_back("X-Answer", "42");
        return response;
    });
    // The handler is registered for /hello alone, so the query takes no part in finding it. The
    // server records the two parts separately, as path "/hello" and query "x=1".
    auto request = HttpRequest::get(server.url("/hello?x=1"));
    request.headers.add("X-Trace", "abc");
    auto response = client.send(request);
    ASSERT_TRUE(response) << response.error_text();
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->ok());
    EXPECT_EQ(response->body, "olá");
    // The header was set as X-Answer and is asked for as x-answer: lookup ignores case.
    EXPECT_EQ(response->header("x-answer"), "42");
    EXPECT_EQ(response->url, server.url("/hello?x=1"));

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/hello");
    EXPECT_EQ(seen[0].query, "x=1");
    EXPECT_EQ(seen[0].header("x-trace"), "abc");
    EXPECT_EQ(seen[0].header("user-agent"), "Quorvanto/1.31.2 (linux)");
}

TEST_F(HttpClientTest, JsonBodiesGoOutCompactAndComeBackParsed) {
    server.on("POST", "/echo",
              [](const RecordedRequest& request) { return StubResponse::json(201, request.body); });
    // The keys go in as b, then a, and must leave in that order. A Json type that sorted its keys
    // would break the exact body comparison below.
    auto response = client.send(HttpRequest::json("POST", server.url("/echo"), Json{{"b", 1}, {"a", "x"}}));
    ASSERT_TRUE(response) << response.error_text();
    EXPECT_EQ(response->status, 201);
    auto parsed = response->json();
    ASSERT_TRUE(parsed) << parsed.error_text();
    EXPECT_EQ((*parsed)["a"], "x");
    auto seen = server.requests().at(0);
    EXPECT_EQ(seen.body, R"({"b":1,"a":"x"})");
    EXPECT_EQ(seen.header("content-type"), "application/json");

    // A response filled in by hand needs no server. A body that does not parse gives a failed
    // result from json() and no exception.
    HttpResponse broken{200, {}, "not json", ""};
    EXPECT_FALSE(broken.json());
}

// A server the client must not trust never sees the request, let alone its body.
TEST_F(HttpClientTest, RefusedCertificatesFailAsTlsBeforeAnyBody) {
    testing::TestCa stranger("Somebody Else");
    struct Case {
        const char* name;
        testing::TlsIdentity identity;
    };
    // Each row breaks a different check. The second certificate comes from the trusted CA, so just
    // the host name can be the reason to refuse it; in the other two it is the signer that is not
    // trusted.
    const Case cases[] = {
        {"signed by an unknown CA", stranger.issue_server()},
        {"issued for another name", trust.ca().issue_server({"elsewhere.example"}, {})},
        {"self-signed", stranger.identity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StubServer untrusted(c.identity);
        untrusted.on("POST", "/upload", StubResponse::text(200, "ok"));
        auto request = HttpRequest::json("POST", untrusted.url("/upload"), Json{{"secret", "body"}});
        auto response = client.send(request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, HttpErrorKind::Tls) << response.error_text();
        // A TLS failure also counts as a connect failure, so its suffix is the same " (connect)"
        // that a closed port gives.
        EXPECT_TRUE(response.error().is_connect());
        EXPECT_EQ(http_error_suffix(response.error()), " (connect)");
        // Zero requests with at least one connection shows that the client did reach the server
        // and stopped during the handshake, before the secret body was written.
        EXPECT_EQ(untrusted.request_count(), 0u);
        EXPECT_GE(untrusted.connection_count(), 1u);
    }
}

TEST_F(HttpClientTest, WithoutTheTestCaTheStandInIsNotTrusted) {
    server.on("GET", "/", StubResponse::text(200, "ok"));
    // The fixture's client was built while the variable was still set. The send has to fail all
    // the same, so the trusted certificates may not be fixed when the client is constructed.
    testing::ScopedEnv no_ca("SSL_CERT_FILE", std::nullopt);
    auto response = client.send(HttpRequest::get(server.url("/")));
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().is_tls()) << response.error_text();
}

TEST_F(HttpClientTest, RedirectsAreFollowedWithTheRulesOfEachStatus) {
    // The chain covers both forms of Location: /a answers with a path that must be resolved
    // against the current URL, /b with an absolute URL.
    server.on("GET", "/a", StubResponse::redirect(302, "/b"));
    server.on("GET", "/b", StubResponse::redirect(301, server.url("/c")));
    server.on("GET", "/c", StubResponse::text(200, "end"));
    server.on("POST", "/see-other", StubResponse::redirect(303, "/c"));
    server.on("POST", "/temporary", StubResponse::redirect(307, "/keep"));
    server.on("POST", "/keep",
              [](const RecordedRequest& r) { return StubResponse::text(200, "kept " + r.body); });

    auto chained = client.send(HttpRequest::get(server.url("/a")));
    ASSERT_TRUE(chained) << chained.error_text();
    EXPECT_EQ(chained->body, "end");
    EXPECT_EQ(chained->url, server.url("/c"));

    auto see_other = client.send(HttpRequest::json("POST", server.url("/see-other"), Json{{"x", 1}}));
    ASSERT_TRUE(see_other) << see_other.error_text();
    auto keep = client.send(HttpRequest::json("POST", server.url("/temporary"), Json{{"x", 2}}));
    ASSERT_TRUE(keep) << keep.error_text();
    EXPECT_EQ(keep->body, R"(kept {"x":2})");

    auto seen = server.requests();
    // Three requests for the chain (/a, /b, /c), two for the 303 and two for the 307. Index 4 is
    // therefore the request that followed the 303, and index 6 the one that followed the 307.
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[4].method, "GET");  // 303 turns the POST into a GET without a body
    EXPECT_EQ(seen[4].path, "/c");
    EXPECT_TRUE(seen[4].body.empty());
    EXPECT_FALSE(seen[4].header("content-type"));
    EXPECT_EQ(seen[6].method, "POST");  // 307 keeps method and body
    EXPECT_EQ(seen[6].body, R"({"x":2})");
}

TEST_F(HttpClientTest, EveryRedirectTargetIsReChecked) {
    // The second server uses the same certificate identity, so TLS succeeds there and the
    // different origin is what the test is left to judge.
    StubServer other(trust.server_identity());
    other.on("GET", "/landing", StubResponse::text(200, "elsewhere"));
    server.on("GET", "/away",
              StubResponse::redirect(302, "https://localhost:" + std::to_string(other.port()) + "/landing"));
    server.on("GET", "/downgrade", StubResponse::redirect(302, "http://127.0.0.1:1/x"));

    std::vector<std::string> targets;
    auto request = HttpRequest::get(server.url("/away"));
    request.headers.add("Authorization", "Bearer secret-token");
    // The callback sees the target as an absolute URL and is not asked about the first address,
    // which is why one redirect leaves exactly one entry in targets.
    request.allow_redirect = [&](const std::string& target) {
        targets.push_back(target);
        return true;
    };
    auto followed = client.send(request);
    ASSERT_TRUE(followed) << followed.error_text();
    EXPECT_EQ(followed->body, "elsewhere");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0], "https://localhost:" + std::to_string(other.port()) + "/landing");
    // The credentials were for the first origin only.
    EXPECT_EQ(server.requests().at(0).header("authorization"), "Bearer secret-token");
    EXPECT_FALSE(other.requests().at(0).header("authorization"));

    request.allow_redirect = allow_hosts({"127.0.0.1"});
    auto refused = client.send(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Redirect);
    // The message gives scheme and host but leaves out port and path, so the details of a redirect
    // target do not end up in error text.
    EXPECT_EQ(refused.error_text(), "redirect to https://localhost refused");
    // The count is still 1 from the first send: the refusal comes before the target is requested.
    EXPECT_EQ(other.request_count(), 1u);

    auto downgrade_request = HttpRequest::get(server.url("/downgrade"));
    // The host is on the list this time, so the http scheme is what gets the target refused. The
    // Redirect kind also shows that no connection was tried, since a failed one would be reported
    // as Connect.
    downgrade_request.allow_redirect = allow_hosts({"127.0.0.1"});
    auto downgrade = client.send(downgrade_request);
    ASSERT_FALSE(downgrade);
    EXPECT_EQ(downgrade.error().kind, HttpErrorKind::Redirect);
}

TEST_F(HttpClientTest, RedirectLoopsStopAtTheLimit) {
    server.on("GET", "/loop", StubResponse::redirect(302, "/loop"));
    auto response = client.send(HttpRequest::get(server.url("/loop")));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::Redirect);
    // Eleven is the first request plus ten followed redirects. The redirect in the eleventh answer
    // is the one that ends in an error.
    EXPECT_EQ(server.request_count(), 11u);

    // With following switched off, the 302 is an ordinary successful result, and the Location text
    // arrives as sent, not resolved to an absolute URL.
    HttpClientOptions manual;
    manual.follow_redirects = false;
    auto first = HttpClient(manual).send(HttpRequest::get(server.url("/loop")));
    ASSERT_TRUE(first) << first.error_text();
    EXPECT_EQ(first->status, 302);
    EXPECT_EQ(first->header("location"), "/loop");
}

TEST_F(HttpClientTest, AStalledBodyHitsTheInactivityLimit) {
    StubResponse stalled = StubResponse::text(200, "ten bytes!");
    // The text is 10 bytes long but the head promises 1000, so the client goes on waiting for 990
    // bytes while the server holds the connection for 20 s.
    stalled.content_length = 1000;
    stalled.stall = 20s;
    server.on("GET", "/stall", stalled);

    auto request = HttpRequest::get(server.url("/stall"));
    // Limits set on the request replace those of the client. With 30 s in total, the 300 ms of
    // silence is the limit that can end this send within the 3 s checked below.
    request.timeouts = HttpTimeouts{.total = 30s, .connect = 5s, .inactivity = 300ms};
    auto started = std::chrono::steady_clock::now();
    auto response = client.send(request);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().is_timeout()) << response.error_text();
    // The head had arrived before the stall, so the error still carries its status of 200. A
    // caller can tell this from a timeout with no answer at all.
    EXPECT_TRUE(response.error().response_started);
    EXPECT_EQ(response.error().status, 200);
    EXPECT_EQ(http_error_suffix(response.error()), " (timeout)");
    EXPECT_LT(took, 3s);
}

TEST_F(HttpClientTest, TheTotalLimitCoversAWholeRequest) {
    server.on("GET", "/slow", [](const RecordedRequest&) {
        StubResponse slow;
        // The pauses add up to 900 ms, while no single one comes near the 5 s inactivity limit.
        // The total of 400 ms has to cut the transfer off although data keeps arriving.
        slow.parts = {{"a", 0ms}, {"b", 300ms}, {"c", 300ms}, {"d", 300ms}};
        return slow;
    });
    auto request = HttpRequest::get(server.url("/slow"));
    request.timeouts = HttpTimeouts{.total = 400ms, .connect = 5s, .inactivity = 5s};
    auto response = client.send(request);
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().is_timeout()) << response.error_text();
}

TEST_F(HttpClientTest, StreamedBodiesArriveChunkByChunkAfterTheHead) {
    StubResponse streamed;
    streamed.chunked = true;
    streamed.parts = {{"first-", 0ms}, {"second-", 60ms}, {"third", 60ms}};
    server.on("GET", "/stream", streamed);

    std::vector<std::string> events;
    auto request = HttpRequest::get(server.url("/stream"));
    // Both callbacks append to the same vector, so its order proves that the head is reported
    // before the first piece of the body. Returning true lets the transfer go on.
    request.on_head = [&](const HttpResponseHead& head) {
        events.push_back("head " + std::to_string(head.status));
        return true;
    };
    request.on_chunk = [&](std::string_view chunk) {
        events.emplace_back(chunk);
        return true;
    };
    auto response = client.send(request);
    ASSERT_TRUE(response) << response.error_text();
    // A body handed to on_chunk is not kept in the response as well.
    EXPECT_TRUE(response->body.empty());
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "head 200");
    std::string joined;
    // Chunk borders may shift on the way, so the pieces are joined before the comparison. Entry 0
    // is the head and is skipped.
    for (size_t i = 1; i < events.size(); ++i) joined += events[i];
    EXPECT_EQ(joined, "first-second-third");
}

TEST_F(HttpClientTest, StreamsStopOnRequest) {
    StubResponse endless;
    // The head promises 1 MiB (1 << 20 bytes) but five bytes are sent before the 20 s stall, so
    // this transfer cannot complete and has to be stopped from the client's side.
    endless.content_length = 1 << 20;
    endless.parts = {{"chunk", 0ms}};
    endless.stall = 20s;
    server.on("GET", "/endless", endless);

    // The chunk callback says stop.
    auto request = HttpRequest::get(server.url("/endless"));
    request.on_chunk = [](std::string_view) { return false; };
    auto refused = client.send(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Cancelled);

    // The head callback says stop.
    request.on_chunk = nullptr;
    // The chunk callback was cleared first, so the Cancelled result can come from nothing but this
    // one.
    request.on_head = [](const HttpResponseHead&) { return false; };
    auto headless = client.send(request);
    ASSERT_FALSE(headless);
    EXPECT_EQ(headless.error().kind, HttpErrorKind::Cancelled);

    // A stop token fires while the transfer waits on a silent server.
    std::stop_source stop;
    // The request is reused, so the head callback has to go too, or it would cancel the send
    // before the token fires.
    request.on_head = nullptr;
    request.stop = stop.get_token();
    // The 200 ms delay lets send() get as far as waiting on the stalled body. The thread is
    // declared after stop and joins in its destructor, so the captured reference stays valid.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    auto started = std::chrono::steady_clock::now();
    auto cancelled = client.send(request);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, HttpErrorKind::Cancelled);
    // Two seconds is well below the client's 5 s inactivity limit, so a send that ignored the
    // token and ran into that limit would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(HttpClientTest, KeptBodiesCanBeCapped) {
    server.on("GET", "/big", StubResponse::text(200, std::string(5000, 'x')));
    HttpClientOptions options;
    options.max_body_bytes = 1000;
    // The body is 5000 bytes against a cap of 1000. Going over the cap fails the whole send; the
    // caller does not get a shortened body that looks complete.
    auto response = HttpClient(options).send(HttpRequest::get(server.url("/big")));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::TooLarge);
}

TEST_F(HttpClientTest, FilesAreStreamedAsTheExactBody) {
    testing::TempDir dir;
    std::string bytes;
    // 7 and 256 have no common factor, so the pattern runs through all 256 byte values, zero bytes
    // included, before it repeats. Text handling anywhere on the way would change it.
    for (int i = 0; i < 300000; ++i) bytes.push_back(char(i * 7 % 256));
    testing::write_test_file(dir / "clip.mp4", bytes);
    server.on("PUT", "/put", StubResponse::text(200, "stored"));

    // The request starts out as a GET and then has its method and body source replaced. The body
    // is read from the file when it is sent, which lets the second send below fail on a different
    // path.
    auto request = HttpRequest::get(server.url("/put?sig=1"));
    request.method = "PUT";
    request.headers.add("Content-Type", "video/mp4");
    request.body_file = dir / "clip.mp4";
    auto response = client.send(request);
    ASSERT_TRUE(response) << response.error_text();
    auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.header("content-type"), "video/mp4");
    EXPECT_EQ(seen.header("content-length"), std::to_string(bytes.size()));
    // EXPECT_EQ would print both 300000-byte bodies on a mismatch, so the comparison is wrapped in
    // EXPECT_TRUE.
    EXPECT_TRUE(seen.body == bytes);

    request.body_file = dir / "missing.mp4";
    auto missing = client.send(request);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, HttpErrorKind::BodySource);
    // A file that cannot be opened fails before the request reaches the server, so the count stays
    // at the one good upload.
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(HttpClientTest, FailuresBeforeAnyAnswerAreToldApart) {
    server.on("GET", "/hang-up", [](const RecordedRequest&) {
        StubResponse none;
        none.hang_up = true;
        return none;
    });
    auto hung_up = client.send(HttpRequest::get(server.url("/hang-up")));
    ASSERT_FALSE(hung_up);
    // The connection stood and the request was delivered, but no answer came. That is Send with
    // the suffix " (request)", as opposed to Connect when nothing listens.
    EXPECT_EQ(hung_up.error().kind, HttpErrorKind::Send) << hung_up.error_text();
    EXPECT_EQ(http_error_suffix(hung_up.error()), " (request)");

    int closed_port = 0;
    {
        StubServer gone;  // bound, then closed again: nothing listens on its port any more
        closed_port = gone.port();
    }
    auto refused = client.send(HttpRequest::get("http://127.0.0.1:" + std::to_string(closed_port) + "/"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Connect) << refused.error_text();
    EXPECT_EQ(http_error_suffix(refused.error()), " (connect)");
    EXPECT_GE(refused.error().chain.size(), 1u);

    // Two schemes the client does not speak and one text that is no URL at all: each is turned
    // down as Setup.
    for (const char* address : {"ftp://127.0.0.1/x", "file:///etc/passwd", "not an address"}) {
        auto unusable = client.send(HttpRequest::get(address));
        ASSERT_FALSE(unusable);
        EXPECT_EQ(unusable.error().kind, HttpErrorKind::Setup) << address;
    }
    auto request = HttpRequest::get(server.url("/"));
    // Written out as it stands, the line break would end this header and start a second one called
    // Injected. The request must fail at Setup instead.
    request.headers.add("X-Evil", "a\r\nInjected: yes");
    auto injected = client.send(request);
    ASSERT_FALSE(injected);
    EXPECT_EQ(injected.error().kind, HttpErrorKind::Setup);
}

TEST(UrlOrigin, SplitsWhatDecidesTheDestination) {
    // An origin is scheme, host in lower case and port, with the default port filled in. Path and
    // query play no part.
    EXPECT_EQ(url_origin("https://Zernio.com/api"), (UrlOrigin{"https", "zernio.com", 443}));
    EXPECT_EQ(url_origin("http://127.0.0.1:8080/x?y"), (UrlOrigin{"http", "127.0.0.1", 8080}));
    EXPECT_EQ(url_origin("https://[::1]:9/"), (UrlOrigin{"https", "::1", 9}));
    EXPECT_FALSE(url_origin("zernio.com/api"));
    // The filter ignores case in host names, demands https, and compares the whole host:
    // storage.example.evil starts with the allowed name but is a different host.
    auto check = allow_hosts({"Storage.Example"});
    EXPECT_TRUE(check("https://storage.example/put?sig=1"));
    EXPECT_FALSE(check("http://storage.example/put"));
    EXPECT_FALSE(check("https://storage.example.evil/put"));
}

}  // namespace
}  // namespace qv::net
