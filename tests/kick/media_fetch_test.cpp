#include "kick/media_fetch.h"

#include <gtest/gtest.h>

#include "base/service_urls.h"
#include "kick/commands.h"
#include "kick_stand_in.h"

namespace qv::kick {
namespace {

using testing::StubResponse;

using KickMediaFetchTest = KickStandIn;

TEST_F(KickMediaFetchTest, ABodyOfExactlyTheCapPassesOneByteMoreIsRefused) {
    // The cap is inclusive: this size passes and one byte more is refused.
    const std::string at_cap(kKickMediaMaxBytes, 's');
    cdn.on("GET", "/at-cap.ts", StubResponse::text(200, at_cap, "video/mp2t"));
    cdn.on("GET", "/over.ts", StubResponse::text(200, at_cap + "s", "video/mp2t"));
    // A chunked answer gives no length in advance, so the limit has to hold while the body is
    // being read.
    StubResponse chunked = StubResponse::text(200, at_cap + "s", "video/mp2t");
    chunked.chunked = true;
    cdn.on("GET", "/over-chunked.ts", chunked);

    auto body = kick_media_fetch(cdn.url("/at-cap.ts"), std::nullopt, hosts());
    ASSERT_TRUE(body) << body.error_text();
    EXPECT_EQ(body->size(), kKickMediaMaxBytes);
    EXPECT_EQ(*body, at_cap);
    EXPECT_EQ(kick_media_fetch(cdn.url("/over.ts"), std::nullopt, hosts()).error_text(),
              "Playlist grande demais");
    EXPECT_EQ(kick_media_fetch(cdn.url("/over-chunked.ts"), std::nullopt, hosts()).error_text(),
              "Playlist grande demais");
}

TEST_F(KickMediaFetchTest, AddressesOffTheNetworkAreRefusedUnasked) {
    // Real names are needed here to tell the domain from near misses such as notlive-video.net.
    const KickHosts real{"https://kick.com", "kick.com", "live-video.net"};
    struct Case {
        std::string url;
        std::string expected;
    };
    // The checks run in order: the address must parse, then be https, then name a permitted host.
    // The first row has a permitted host and is still refused for its scheme. Hosts are reported
    // in lower case, and the web host kick.com doesn't count as a media host.
    const Case cases[] = {
        {"http://a.live-video.net/x.m3u8", "Só https"},
        {"ftp://live-video.net/x.m3u8", "Só https"},
        {"HTTP://live-video.net/x.m3u8", "Só https"},
        {"not an address", "Endereço inválido"},
        {"", "Endereço inválido"},
        {"/hls/x.m3u8", "Endereço inválido"},
        {"https://notlive-video.net/x.m3u8", "Host fora da transmissão: notlive-video.net"},
        {"https://live-video.net.evil.com/x.m3u8", "Host fora da transmissão: live-video.net.evil.com"},
        {"https://EVIL.example/x.m3u8", "Host fora da transmissão: evil.example"},
        {"https://kick.com/x.m3u8", "Host fora da transmissão: kick.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kick_media_fetch(c.url, std::nullopt, real).error_text(), c.expected) << c.url;
}

TEST_F(KickMediaFetchTest, TheDomainAndItsSubdomainsAreFetched) {
    // libcurl resolves every *.localhost name to the loopback address itself.
    auto identity = trust.ca().issue_server({"localhost", "cdn.localhost", "a.b.localhost"}, {"127.0.0.1"});
    testing::StubServer named{identity};
    named.on("GET", "/x.m3u8", StubResponse::text(200, "#EXTM3U\n"));
    // The last member is the media domain, so the longer names match as subdomains of localhost.
    // The certificate has to list each of them too, or the TLS handshake would fail.
    const KickHosts local{web.base_url(), "127.0.0.1", "localhost"};
    const std::string port = std::to_string(named.port());
    for (std::string host : {"localhost", "cdn.localhost", "a.b.localhost", "CDN.LocalHost"}) {
        // The spaces around the address must be trimmed before it is parsed.
        auto body = kick_media_fetch("  https://" + host + ":" + port + "/x.m3u8 ", std::nullopt, local);
        // On failure the error text stands in for the body, so the test output gives the reason.
        EXPECT_EQ(body ? *body : body.error_text(), "#EXTM3U\n") << host;
    }
}

TEST_F(KickMediaFetchTest, RangesArePassedExactlyAndOnlyPlainOnes) {
    // Sends the Range header back in the body, so the test can read exactly what the server
    // received.
    cdn.on("GET", "/seg.ts", [](const testing::RecordedRequest& request) {
        auto range = request.header("Range");
        return range ? StubResponse::text(206, "part:" + *range) : StubResponse::text(200, "whole");
    });
    EXPECT_EQ(kick_media_fetch(cdn.url("/seg.ts"), "bytes=0-99", hosts()).value_or(""), "part:bytes=0-99");
    // An empty range counts as no range, and no header is sent.
    EXPECT_EQ(kick_media_fetch(cdn.url("/seg.ts"), std::string(), hosts()).value_or(""), "whole");
    EXPECT_EQ(kick_media_fetch(cdn.url("/seg.ts"), std::nullopt, hosts()).value_or(""), "whole");
    // Taken after the three good fetches; an equal count after the loop shows that no refused
    // range reached the server.
    const auto sent = cdn.request_count();
    for (std::string range : {"bytes=0-", "bytes=-5", "bytes=9-1", "bytes=0-1,5-6",
                              "bytes=0-1\r\nCookie: a=b", "seconds=0-1", " bytes=0-1"})
        EXPECT_EQ(kick_media_fetch(cdn.url("/seg.ts"), range, hosts()).error_text(), "Intervalo inválido")
            << range;
    EXPECT_EQ(cdn.request_count(), sent);
}

TEST_F(KickMediaFetchTest, FailuresOfTheNetworkAndOfTheAnswer) {
    cdn.on("GET", "/forbidden", StubResponse::text(403, "no"));
    // The body is over the cap as well, yet the status is reported, so the status is judged before
    // the size.
    cdn.on("GET", "/gone-big", StubResponse::text(404, std::string(kKickMediaMaxBytes + 10, 'e')));
    StubResponse short_body = StubResponse::text(200, "only this");
    // The server promises 5000 bytes for a body of 9, so the failure comes while the body is being
    // read and has a message of its own.
    short_body.content_length = 5000;
    cdn.on("GET", "/short", short_body);
    StubResponse hang_up;
    // Here the connection ends without an answer, which counts as a failed fetch and not a failed
    // read.
    hang_up.hang_up = true;
    cdn.on("GET", "/hang-up", hang_up);

    EXPECT_EQ(kick_media_fetch(cdn.url("/forbidden"), std::nullopt, hosts()).error_text(),
              "A Kick respondeu HTTP 403 Forbidden");
    EXPECT_EQ(kick_media_fetch(cdn.url("/gone-big"), std::nullopt, hosts()).error_text(),
              "A Kick respondeu HTTP 404 Not Found");
    EXPECT_TRUE(kick_media_fetch(cdn.url("/short"), std::nullopt, hosts())
                    .error_text()
                    .starts_with("Erro ao ler a transmissão: "));
    EXPECT_TRUE(kick_media_fetch(cdn.url("/hang-up"), std::nullopt, hosts())
                    .error_text()
                    .starts_with("Erro ao buscar a transmissão: "));
}

TEST_F(KickMediaFetchTest, RedirectsAreCheckedAgainstTheSameNetwork) {
    // Has the same address as `cdn` but another port, so the redirect check goes by host and not
    // by port.
    testing::StubServer same_domain{trust.server_identity()};
    same_domain.on("GET", "/next.m3u8", StubResponse::text(200, "#EXTM3U\nmoved\n"));
    // Made without an identity, so it speaks plain HTTP and the redirect to it must fail on its
    // scheme.
    testing::StubServer plain;
    plain.on("GET", "/x", StubResponse::text(200, "plain"));
    testing::StubServer other_host{trust.server_identity()};
    other_host.on("GET", "/x", StubResponse::text(200, "other"));

    cdn.on("GET", "/same", StubResponse::redirect(302, same_domain.url("/next.m3u8")));
    cdn.on("GET", "/plain", StubResponse::redirect(302, plain.url("/x")));
    cdn.on("GET", "/other",
           StubResponse::redirect(302, "https://localhost:" + std::to_string(other_host.port()) + "/x"));

    EXPECT_EQ(kick_media_fetch(cdn.url("/same"), std::nullopt, hosts()).value_or(""), "#EXTM3U\nmoved\n");
    for (std::string path : {"/plain", "/other"})
        EXPECT_TRUE(kick_media_fetch(cdn.url(path), std::nullopt, hosts())
                        .error_text()
                        .starts_with("Erro ao buscar a transmissão: "))
            << path;
    // No request arrived, so a redirect's target is checked before it is contacted.
    EXPECT_EQ(plain.request_count(), 0u);
    EXPECT_EQ(other_host.request_count(), 0u);
}

TEST_F(KickMediaFetchTest, TheCommandAnswersRawBytes) {
    std::string overrides = R"({"kick-media":")" + cdn.base_url() + R"("})";
    // Must come before the command runs, because the command takes no host table as
    // kick_media_fetch does.
    apply_service_url_overrides(overrides.c_str());
    // The length is given because the first byte is zero: three escaped bytes and the seven of
    // "segment" make 10.
    const std::string bytes("\x00\xff\x47segment", 10);
    cdn.on("GET", "/seg.ts", StubResponse::text(206, bytes, "video/mp2t"));

    auto rows = kick_commands();
    auto row = std::find_if(rows.begin(), rows.end(),
                            [](const CommandDef& d) { return d.name == "kick_media_fetch"; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->kind, CommandKind::Async);
    // Left empty, as this command needs no managed state.
    ManagedStates states;
    CommandContext context{states, "main"};
    auto answer = row->run(
        context,
        Invocation{
            "kick_media_fetch", Json{{"url", cdn.url("/seg.ts")}, {"range", "bytes=0-9"}}, "main", {}});
    ASSERT_TRUE(answer) << answer.error_text();
    // The answer must be binary, since a byte such as FF isn't valid UTF-8 and has no place in a
    // JSON text.
    ASSERT_TRUE(answer->is_binary());
    const auto& got = answer->get_binary();
    EXPECT_EQ(std::string(got.begin(), got.end()), bytes);

    // The host "x" isn't permitted either, but the scheme is checked first here too.
    auto refused = row->run(context, Invocation{"kick_media_fetch", Json{{"url", "http://x"}}, "main", {}});
    EXPECT_EQ(refused.error_text(), "Só https");
}

}  // namespace
}  // namespace qv::kick
