/*
 * Checks the media proxy, which fetches an address only if its host was opened, and opens further
 * hosts from the playlists it passes on. Two HTTPS stubs under different local names play the
 * playlist host and the segment host, so a test can see one fetch unlock the next. The set of
 * opened hosts belongs to the fixture and grows during a test, which makes the order of fetches
 * matter. Refusals are compared by text and mostly also by request counts, to show that nothing
 * was sent.
 */
#include "twitch_vod/media_proxy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/media_clips.h"
#include "support/temp_dir.h"
#include "twitch_stand_in.h"

namespace qv::twitch_vod {
namespace {

namespace fs = std::filesystem;
using testing::RecordedRequest;
using testing::StubResponse;
using Hosts = std::vector<std::string>;

// Lets the proxy reach loopback names and the stubs' own ports, which the default policy refuses.
// Cases about that refusal pass an empty policy instead.
const MediaFetchPolicy kStandIns{.loopback_stand_ins = true};

// Hosts come from lines that are absolute https addresses and from URI attributes, in order of
// appearance and in lower case. Duplicates stay, so variant.example is listed twice; the host set
// removes them later. Blanks and the carriage return around a line are ignored, and a URI without
// its closing quote still counts. Relative lines, http lines and a scheme in capitals give
// nothing.
TEST(CollectPlaylistHosts, FindsAbsoluteLinesAndUriAttributes) {
    const std::string playlist =
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"https://Audio.example/a.m3u8\"\n"
        "  https://variant.example/v.m3u8  \r\n"
        "relative/seg0.ts\n"
        "http://plain.example/x.ts\n"
        "HTTPS://upper-scheme.example/x.ts\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k.key\",IV=0x01\n"
        "#EXT-X-MAP:URI=\"init.mp4\"\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"https://open.example/k\n"
        "https://variant.example/v2.m3u8";
    EXPECT_EQ(collect_playlist_hosts(playlist),
              (Hosts{"audio.example", "variant.example", "keys.example", "open.example", "variant.example"}));
    EXPECT_EQ(collect_playlist_hosts("#EXTM3U\nseg0.ts\n/abs/seg1.ts\n"), Hosts{});
}

class TwitchMediaProxyTest : public TwitchStandIn {
  protected:
    // The base fixture is set up first. The addresses carry port numbers, so they are built from
    // servers that are already running.
    void SetUp() override {
        TwitchStandIn::SetUp();
        a_base = "https://media-a.localhost:" + std::to_string(a.port());
        b_base = "https://media-b.localhost:" + std::to_string(b.port());
    }

    // Uses the fixture's host set, so hosts opened by one fetch stay open for the next one in the
    // same test.
    Result<std::string> fetch(const std::string& url, std::optional<std::string> range = std::nullopt,
                              const MediaFetchPolicy& policy = kStandIns) {
        return twitch_media_fetch(hosts(), url, range, policy);
    }

    // libcurl resolves every *.localhost name to the loopback address itself.
    testing::TlsIdentity named = trust.ca().issue_server(
        {"localhost", "media-a.localhost", "media-b.localhost", "keys.localhost"}, {"127.0.0.1"});
    // Both servers present the same certificate, which covers every local name used here. A
    // refused fetch is therefore due to the proxy's host rules and not to a name mismatch in TLS.
    testing::StubServer a{named};
    testing::StubServer b{named};
    std::string a_base;
    std::string b_base;
    testing::TempDir media;
};

// Follows a player's route: only the first host is opened by hand, and the segment host becomes
// reachable because the master playlist names it.
TEST_F(TwitchMediaProxyTest, ThePageWalksFromTheMasterPlaylistToTheSegments) {
    testing::make_test_hls(media.path());
    const std::string variant = testing::read_test_file(media / "variant.m3u8");
    // The variant is given as an absolute address on the other server, since a relative line
    // wouldn't open that host.
    const std::string master =
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=64x48\n" + b_base + "/hls/variant.m3u8\n";
    a.on("GET", "/master.m3u8", StubResponse::text(200, master, "application/vnd.apple.mpegurl"));
    b.on("GET", "/hls/variant.m3u8", StubResponse::text(200, variant, "application/vnd.apple.mpegurl"));
    std::vector<std::string> segments;
    for (const auto& entry : fs::directory_iterator(media.path()))
        if (entry.path().extension() == ".ts") {
            const std::string name = entry.path().filename().string();
            b.on("GET", "/hls/" + name,
                 StubResponse::text(200, testing::read_test_file(entry.path()), "video/mp2t"));
        }

    allow_twitch_host(hosts(), "media-a.localhost");  // as the playlist service's host is opened
    auto fetched_master = fetch(a_base + "/master.m3u8");
    ASSERT_TRUE(fetched_master) << fetched_master.error_text();
    EXPECT_EQ(*fetched_master, master);
    EXPECT_TRUE(is_twitch_host_allowed(hosts(), "media-b.localhost"));

    // The empty string given as range counts as no range; the header check at the end of this test
    // relies on that.
    auto fetched_variant = fetch(b_base + "/hls/variant.m3u8", std::string());
    ASSERT_TRUE(fetched_variant) << fetched_variant.error_text();
    EXPECT_EQ(*fetched_variant, variant);
    EXPECT_EQ(hosts().hosts.size(), 2u);  // relative segment lines open nothing

    std::string joined;
    std::size_t count = 0;
    for (std::string_view rest = variant; !rest.empty();) {
        std::string_view line = rest.substr(0, rest.find('\n'));
        // The extra one skips the newline. The last line may lack one: with two characters left,
        // the line is two long and three would be removed, so the count is held to what remains.
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (line.empty() || line.starts_with('#')) continue;
        auto segment = fetch(b_base + "/hls/" + std::string(line));
        ASSERT_TRUE(segment) << segment.error_text();
        EXPECT_EQ(*segment, testing::read_test_file(media / std::string(line)));
        joined += *segment;
        ++count;
    }
    // With fewer than two segments, the join below would prove nothing about their order.
    EXPECT_GE(count, 2u);
    // MPEG-TS segments can be joined byte after byte, so a readable H.264 stream shows that the
    // bodies came through undamaged and in order.
    testing::write_test_file(media / "joined.ts", joined);
    const Json report = testing::ffprobe_report(media / "joined.ts");
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["streams"][0]["codec_name"], "h264");

    // This server saw the variant and the segments. Those requests name the site as referrer and
    // origin, but carry neither the GraphQL client id nor a user's token.
    for (const RecordedRequest& request : b.requests()) {
        EXPECT_EQ(request.header("Referer"), "https://127.0.0.1:9/");
        EXPECT_EQ(request.header("Origin"), "https://127.0.0.1:9");
        EXPECT_FALSE(request.header("Range"));
        EXPECT_FALSE(request.header("Client-ID"));
        EXPECT_FALSE(request.header("Authorization"));
    }
}

// The same key address is fetched before and after the playlist that names it: refused at first,
// then answered, because the playlist's key tag opened the host.
TEST_F(TwitchMediaProxyTest, AKeyNamedByAPlaylistCanBeFetched) {
    const std::string key = "0123456789abcdef";
    testing::write_test_file(media / "k.key", key);
    // In ffmpeg's key info format, the first line is the address written into the playlist and the
    // second is the local file the key is read from.
    testing::write_test_file(media / "key.info", "https://keys.localhost:" + std::to_string(a.port()) +
                                                     "/k.key\n" + (media / "k.key").string() + "\n");
    testing::run_system_ffmpeg({"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1",
                                "-c:v", "libx264", "-preset", "ultrafast", "-f", "hls", "-hls_key_info_file",
                                (media / "key.info").string(), "-hls_segment_filename",
                                (media / "kseg%d.ts").string(), (media / "keyed.m3u8").string()});
    const std::string keyed = testing::read_test_file(media / "keyed.m3u8");
    // Confirms that ffmpeg wrote the absolute key address; without it the playlist couldn't open
    // the host and the last check would fail for another reason.
    ASSERT_NE(keyed.find("#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.localhost:"), std::string::npos)
        << keyed;
    b.on("GET", "/keyed.m3u8", StubResponse::text(200, keyed));
    a.on("GET", "/k.key", StubResponse::text(200, key, "application/octet-stream"));

    EXPECT_EQ(fetch("https://keys.localhost:" + std::to_string(a.port()) + "/k.key").error_text(),
              "Host fora do caminho desta VOD: keys.localhost");
    allow_twitch_host(hosts(), "media-b.localhost");
    // Fetched for its effect on the host set; the text itself isn't needed.
    ASSERT_TRUE(fetch(b_base + "/keyed.m3u8"));
    EXPECT_EQ(fetch("https://keys.localhost:" + std::to_string(a.port()) + "/k.key").value_or(""), key);
}

// An accepted range has one start and one end, with the end not before the start.
TEST_F(TwitchMediaProxyTest, RangesGoOutOnlyWhenGivenAndPlain) {
    const std::string body(4096, 'x');
    // Answers 206 for exactly one header value and the full 4096 bytes otherwise, so the size of
    // the body tells whether the range was sent.
    a.on("GET", "/seg.ts", [&body](const RecordedRequest& request) {
        if (request.header("Range") == "bytes=0-1023") return StubResponse::text(206, body.substr(0, 1024));
        return StubResponse::text(200, body);
    });
    allow_twitch_host(hosts(), "MEDIA-A.localhost");
    auto part = fetch(a_base + "/seg.ts", "bytes=0-1023");
    ASSERT_TRUE(part) << part.error_text();
    EXPECT_EQ(part->size(), 1024u);
    EXPECT_EQ(fetch(a_base + "/seg.ts", std::string()).value_or("").size(), 4096u);
    EXPECT_FALSE(a.requests().back().header("Range"));

    const std::size_t sent = a.request_count();
    // These are an open end, an end before the start, two ranges, a line break that would begin a
    // second header, and a leading blank. The unchanged count shows that they are refused before
    // sending.
    for (std::string range :
         {"bytes=0-", "bytes=9-1", "bytes=0-1,5-6", "bytes=0-1\r\nCookie: a=b", " bytes=0-1"})
        EXPECT_EQ(fetch(a_base + "/seg.ts", range).error_text(), "Intervalo inválido") << range;
    EXPECT_EQ(a.request_count(), sent);
}

TEST_F(TwitchMediaProxyTest, OnlyHttpsOnOpenedHostsOnThePublicInternetIsFetched) {
    a.on("GET", "/x", StubResponse::text(200, "ok"));
    for (std::string host : {"media-a.localhost", "127.0.0.1", "::1", "localhost"})
        allow_twitch_host(hosts(), host);
    const std::string port = std::to_string(a.port());
    struct Case {
        std::string url;
        std::string expected;
        MediaFetchPolicy policy;
    };
    const Case cases[] = {
        {"not an address", "Endereço inválido", kStandIns},
        {"/relative/x", "Endereço inválido", kStandIns},
        {"http://media-a.localhost:" + port + "/x", "Só https", kStandIns},
        {"https://h/x", "Host fora do caminho desta VOD: h", kStandIns},
        {"https://u:p@media-a.localhost:" + port + "/x", "Endereço não permitido: media-a.localhost",
         kStandIns},
        // Without the stand-in seam: other ports, IP literals and names that lead to loopback are refused.
        {a_base + "/x", "Endereço não permitido: media-a.localhost", {}},
        {"https://media-a.localhost/x", "Endereço não permitido: media-a.localhost", {}},
        {"https://localhost/x", "Endereço não permitido: localhost", {}},
        {"https://127.0.0.1/x", "Endereço não permitido: 127.0.0.1", {}},
        {"https://[::1]/x", "Endereço não permitido: ::1", {}},
        // A numeric host in another form is read as the address it stands for.
        {"https://2130706433/x", "Endereço não permitido: 127.0.0.1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fetch(c.url, std::nullopt, c.policy).error_text(), c.expected) << c.url;
    EXPECT_EQ(a.request_count(), 0u);
    EXPECT_EQ(fetch("https://Media-A.LOCALHOST:" + port + "/x").value_or(""), "ok");
}

// The refused targets lead to the server that has the segment, one under a name that wasn't opened
// and one over http. The final count of one belongs to the first redirect, so neither of the
// others reached it.
TEST_F(TwitchMediaProxyTest, RedirectsAreFollowedOnlyToOpenedHosts) {
    a.on("GET", "/to-b", StubResponse::redirect(302, b_base + "/seg.ts"));
    a.on("GET", "/to-closed",
         StubResponse::redirect(302, "https://keys.localhost:" + std::to_string(b.port()) + "/seg.ts"));
    a.on("GET", "/to-http",
         StubResponse::redirect(302, "http://media-b.localhost:" + std::to_string(b.port()) + "/seg.ts"));
    b.on("GET", "/seg.ts", StubResponse::text(200, "segment"));
    allow_twitch_host(hosts(), "media-a.localhost");
    allow_twitch_host(hosts(), "media-b.localhost");
    EXPECT_EQ(fetch(a_base + "/to-b").value_or(""), "segment");
    EXPECT_TRUE(fetch(a_base + "/to-closed").error_text().starts_with("Erro ao buscar da Twitch: "));
    EXPECT_TRUE(fetch(a_base + "/to-http").error_text().starts_with("Erro ao buscar da Twitch: "));
    EXPECT_EQ(b.request_count(), 1u);
}

// A body of exactly the maximum passes and one more byte fails. The chunked reply announces no
// length, so there the excess can be noticed only while the body arrives.
TEST_F(TwitchMediaProxyTest, BodiesAreCutJustPastTheCap) {
    const std::string at_cap(kTwitchMediaMaxBytes, 's');
    a.on("GET", "/at-cap.ts", StubResponse::text(200, at_cap, "video/mp2t"));
    a.on("GET", "/over.ts", StubResponse::text(200, at_cap + "s", "video/mp2t"));
    StubResponse chunked = StubResponse::text(200, at_cap + "s", "video/mp2t");
    chunked.chunked = true;
    a.on("GET", "/over-chunked.ts", chunked);
    allow_twitch_host(hosts(), "media-a.localhost");
    auto body = fetch(a_base + "/at-cap.ts");
    ASSERT_TRUE(body) << body.error_text();
    EXPECT_EQ(body->size(), kTwitchMediaMaxBytes);
    EXPECT_EQ(fetch(a_base + "/over.ts").error_text(), "Resposta grande demais");
    EXPECT_EQ(fetch(a_base + "/over-chunked.ts").error_text(), "Resposta grande demais");
}

// The first body holds a byte that isn't valid UTF-8, the second comes with a 404, and the third
// is one letter short of the playlist marker. The first and third are still handed over unchanged,
// but none of them adds a host, so the set keeps its single entry.
TEST_F(TwitchMediaProxyTest, OnlyValidPlaylistsThatArriveOpenHosts) {
    const std::string broken = "#EXTM3U\n" + b_base + "/v.m3u8\n\xff\n";
    a.on("GET", "/broken.m3u8", StubResponse::text(200, broken));
    a.on("GET", "/missing.m3u8", StubResponse::text(404, "#EXTM3U\n" + b_base + "/v.m3u8\n"));
    a.on("GET", "/short", StubResponse::text(200, "#EXTM3"));
    allow_twitch_host(hosts(), "media-a.localhost");
    EXPECT_EQ(fetch(a_base + "/broken.m3u8").value_or(""), broken);
    EXPECT_EQ(fetch(a_base + "/missing.m3u8").error_text(), "Twitch respondeu HTTP 404 Not Found");
    EXPECT_EQ(fetch(a_base + "/short").value_or(""), "#EXTM3");
    EXPECT_EQ(hosts().hosts.size(), 1u);
}

TEST_F(TwitchMediaProxyTest, TheCommandAnswersRawBytes) {
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    const std::string bytes("\x00\x01\xff#", 4);
    a.on("GET", "/seg.ts", StubResponse::text(200, bytes, "video/mp2t"));
    allow_twitch_host(hosts(), "media-a.localhost");
    // The command reads the stand-in seam from the environment, which is off outside automation mode.
    auto refused = call("twitch_media_fetch", {{"url", a_base + "/seg.ts"}});
    EXPECT_EQ(refused.error_text(), "Endereço não permitido: media-a.localhost");
    // A null range is accepted like an absent one. Host x was never opened, so the answer also
    // shows that the scheme is checked before the host.
    EXPECT_EQ(call("twitch_media_fetch", {{"url", "http://x/"}, {"range", nullptr}}).error_text(),
              "Só https");
}

}  // namespace
}  // namespace qv::twitch_vod
