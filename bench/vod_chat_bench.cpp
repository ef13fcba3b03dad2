// 1,000 chat pages of a past broadcast through fetch_twitch_vod_chat_page from a loopback HTTPS
// stand-in, against the same 1,000 POSTs each sent by a fresh net::HttpClient: the cost of checking,
// building the body and reading the answer on top of the request itself.
//
//     bench_vod_chat [pages]      (default 1000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/json.h"
#include "base/service_urls.h"
#include "net/http_client.h"
#include "support/stub_server.h"
#include "support/test_tls.h"
#include "timing.h"
#include "vod_chat/vod_chat.h"

using namespace qv;
using bench::Clock;
using bench::ms_since;

namespace {

// A page of 60 comments, about the size Twitch sends.
std::string comments_page() {
    // The edges differ only in cursor, id and offset: the offsets run from 120 to 179 seconds.
    Json edges = Json::array();
    for (int n = 0; n < 60; ++n)
        edges.push_back({{"cursor", "eyJpZCI6IjEifQ" + std::to_string(n)},
                         {"node",
                          {{"id", "c" + std::to_string(n)},
                           {"contentOffsetSeconds", 120 + n},
                           {"commenter", {{"id", "9"}, {"login", "fulano"}, {"displayName", "Fulano"}}},
                           {"message",
                            {{"fragments", Json::array({{{"text", "que jogada"}, {"emote", nullptr}}})},
                             {"userBadges", Json::array()},
                             {"userColor", "#FF0000"}}}}}});
    // The outer array holds one answer, matching the request body below, which is an array of one
    // operation.
    Json page = Json::array(
        {{{"data",
           {{"video",
             {{"id", "123"}, {"comments", {{"edges", edges}, {"pageInfo", {{"hasNextPage", true}}}}}}}}}}});
    return dump_compact(page);
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    // The certificate authority comes first because the server takes its identity from it.
    qv::testing::TrustedTestCa trust;
    qv::testing::StubServer gql(trust.server_identity());
    gql.on("POST", "/gql", qv::testing::StubResponse::json(200, comments_page()));
    // The override has to be in place before the first fetch, so that the requests reach the
    // loopback server.
    const std::string overrides = R"({"twitch-gql":")" + gql.base_url() + R"("})";
    apply_service_url_overrides(overrides.c_str());

    auto start = Clock::now();
    // No cursor is passed, only an offset that grows by one second a call, while the server
    // answers with the same page each time. A single failed page ends the run without figures.
    for (int i = 0; i < pages; ++i)
        if (!vod_chat::fetch_twitch_vod_chat_page("123", std::nullopt, double(i))) return 1;
    const double ours_ms = ms_since(start);

    // This body is written once, outside the clock, so building a body counts only against the
    // fetch function.
    const std::string body =
        R"([{"operationName":"VideoCommentsByOffsetOrCursor","variables":{"videoID":"123","contentOffsetSeconds":1.0},)"
        R"("extensions":{"persistedQuery":{"version":1,"sha256Hash":"b70a3591ff0f4e0313d126c6a1502d79a1c02baebb288227c582044aa76adf6a"}}}])";
    start = Clock::now();
    for (int i = 0; i < pages; ++i) {
        // A new client each turn means no client carries a connection over to the next request, so
        // connecting is part of each bare POST.
        net::HttpClient client;
        net::HttpRequest request;
        request.method = "POST";
        request.url = gql.url("/gql");
        request.body = body;
        request.headers.set("Content-Type", "application/json");
        auto answer = client.send(request);
        // Only the status is checked; the answer's JSON is left unparsed, which keeps parsing out
        // of the baseline.
        if (!answer || !answer->ok()) return 1;
    }
    const double bare_ms = ms_since(start);

    std::printf("%d pages: %.1f ms through the command body, %.1f ms as bare POSTs\n", pages, ours_ms,
                bare_ms);
    // For example, 1200 ms against 1000 ms prints 1.20.
    std::printf("fetch_twitch_vod_chat_page: ratio %.2f (aim ≤ 1.2)\n", ours_ms / bare_ms);
    return 0;
}
