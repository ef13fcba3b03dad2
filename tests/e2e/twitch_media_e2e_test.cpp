// The real app's page walks a past broadcast from its master playlist down to the segments through the
// core, against loopback HTTPS stand-ins for the GraphQL endpoint and two media hosts.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/app_fixture.h"
#include "support/base64_text.h"
#include "support/media_clips.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::e2e {
namespace {

using qv::testing::RecordedRequest;
using qv::testing::StubResponse;

// Every answer comes back as the base64 of its bytes, so the test can compare them exactly.
constexpr const char* kWalk = R"(
const core = window.core;
const text = (buffer) => new TextDecoder().decode(buffer);
const b64 = (buffer) => { let s = ''; for (const b of new Uint8Array(buffer)) s += String.fromCharCode(b); return btoa(s); };
const fetchBytes = (url, range) => core.invoke('twitch_media_fetch', range === undefined ? {url} : {url, range});
return (async () => {
  const master = await core.invoke('twitch_vod_media', {videoId: 'v12345'});
  const masterBytes = await fetchBytes(master, null);
  if (!(masterBytes instanceof ArrayBuffer)) return {error: 'not an ArrayBuffer'};
  const variantUrl = text(masterBytes).split('\n').find((l) => l.startsWith('https://'));
  const variantBytes = await fetchBytes(variantUrl, '');
  const base = variantUrl.slice(0, variantUrl.lastIndexOf('/') + 1);
  const names = text(variantBytes).split('\n').filter((l) => l && !l.startsWith('#'));
  const segments = [];
  for (const name of names) segments.push(b64(await fetchBytes(base + name)));
  const ranged = await fetchBytes(base + names[0], 'bytes=0-1023');
  let refused = '';
  try { await fetchBytes('https://elsewhere.localhost/x.ts'); } catch (e) { refused = e; }
  return {master, masterBytes: b64(masterBytes), variantBytes: b64(variantBytes), names, segments,
          rangedLength: ranged.byteLength, ranged: b64(ranged), refused};
})();
)";

// The servers and their answers are set up first, because their ports and the certificate file go
// into the program's environment. One script then makes the whole walk, and the checks compare its
// result with the served bytes and with the requests the servers recorded.
TEST_F(AppTest, ThePageWalksATwitchVideoThroughTheCoreAndGetsTheServedBytes) {
    qv::testing::TempDir media;
    qv::testing::make_test_hls(media.path());

    qv::testing::TestCa ca;
    // The authority's certificate is written to a file and passed as SSL_CERT_FILE, so the program
    // accepts the certificates issued below.
    const std::string ca_file = (media / "ca.pem").string();
    qv::testing::write_test_file(ca_file, ca.pem());
    qv::testing::StubServer gql{ca.issue_server()};
    qv::testing::StubServer usher{ca.issue_server()};
    // The certificate must list media-b.localhost, the name used in the playlist. That name also
    // makes the media host differ from the one serving the master playlist.
    qv::testing::StubServer edge{ca.issue_server({"localhost", "media-b.localhost"}, {"127.0.0.1"})};
    const std::string edge_base = "https://media-b.localhost:" + std::to_string(edge.port());

    // The token's value is itself JSON inside a JSON string, hence the escaped quotes.
    gql.on("POST", "/gql",
           StubResponse::json(200, R"({"data":{"videoPlaybackAccessToken":{"value":"{\"vod_id\":12345}",)"
                                   R"("signature":"abc123"}}})"));
    const std::string master =
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n" + edge_base + "/hls/variant.m3u8\n";
    usher.on("GET", "/vod/12345.m3u8", StubResponse::text(200, master, "application/vnd.apple.mpegurl"));
    const std::string variant = qv::testing::read_test_file(media / "variant.m3u8");
    edge.on("GET", "/hls/variant.m3u8", StubResponse::text(200, variant, "application/vnd.apple.mpegurl"));
    std::map<std::string, std::string> served;
    // Keeps the bytes of each segment by file name, for serving them now and comparing them later.
    for (const auto& entry : fs::directory_iterator(media.path()))
        if (entry.path().extension() == ".ts")
            served[entry.path().filename().string()] = qv::testing::read_test_file(entry.path());
    for (const auto& [name, bytes] : served) {
        // The handler copies the bytes. Ranges include both ends, so bytes=0-1023 is 1024 bytes
        // and is answered with 206; a request without that exact header gets the full segment with
        // 200.
        edge.on("GET", "/hls/" + name, [bytes](const RecordedRequest& request) {
            if (request.header("Range") == "bytes=0-1023")
                return StubResponse::text(206, bytes.substr(0, 1024), "video/mp2t");
            return StubResponse::text(200, bytes, "video/mp2t");
        });
    }

    // The services this walk does not need point to port 9 on loopback, where the test runs no
    // server. The twitch-web address still matters: the Referer and Origin checked below come from
    // it.
    start({{"QV_SERVICE_URLS", R"({"account":"http://127.0.0.1:9","zernio":"http://127.0.0.1:9",)"
                               R"("twitch-gql":")" +
                                   gql.base_url() + R"(","twitch-usher":")" + usher.base_url() +
                                   R"(","twitch-web":"https://127.0.0.1:9"})"},
           {"QV_TWITCH_MEDIA_STAND_INS", "1"},
           {"SSL_CERT_FILE", ca_file}});

    const Json walk = session->execute(kWalk).value;
    ASSERT_TRUE(walk.is_object()) << walk.dump();
    ASSERT_FALSE(walk.contains("error")) << walk.dump();
    // The id v12345 is asked for as 12345, and the trailing '?' shows that a query follows the
    // path.
    EXPECT_TRUE(walk["master"].get<std::string>().starts_with(usher.base_url() + "/vod/12345.m3u8?"));
    EXPECT_EQ(walk["masterBytes"], qv::testing::to_base64(master));
    EXPECT_EQ(walk["variantBytes"], qv::testing::to_base64(variant));
    // At least two segments, so that following the playlist's order means something.
    ASSERT_GE(walk["names"].size(), 2u);
    std::string joined;
    for (std::size_t i = 0; i < walk["names"].size(); ++i) {
        const std::string& bytes = served[walk["names"][i].get<std::string>()];
        EXPECT_EQ(walk["segments"][i], qv::testing::to_base64(bytes));
        joined += bytes;
    }
    // MPEG-TS segments can be joined end to end, so the result must probe as one playable H.264
    // stream.
    qv::testing::write_test_file(media / "joined.ts", joined);
    EXPECT_EQ(qv::testing::ffprobe_report(media / "joined.ts")["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(walk["rangedLength"], 1024);
    EXPECT_EQ(walk["ranged"],
              qv::testing::to_base64(served[walk["names"][0].get<std::string>()].substr(0, 1024)));
    // The script's last fetch names a host that no playlist mentioned; the core rejects it and the
    // page receives the reason as a plain string.
    EXPECT_EQ(walk["refused"], "Host fora do caminho desta VOD: elsewhere.localhost");

    auto edge_requests = edge.requests();
    ASSERT_FALSE(edge_requests.empty());
    EXPECT_FALSE(edge_requests.front().header("Range"));  // the variant was asked with an empty range
    for (const auto& request : edge_requests) {
        // The Referer ends in a slash and the Origin does not. The identifying headers belong to
        // the GraphQL request and must not reach a media host.
        EXPECT_EQ(request.header("Referer"), "https://127.0.0.1:9/");
        EXPECT_EQ(request.header("Origin"), "https://127.0.0.1:9");
        EXPECT_FALSE(request.header("Client-ID"));
        EXPECT_FALSE(request.header("Authorization"));
    }
    // One token request serves the whole walk, however many playlists and segments are fetched
    // after it.
    ASSERT_EQ(gql.requests().size(), 1u);
    EXPECT_TRUE(gql.requests()[0].header("Client-ID"));
}

}  // namespace
}  // namespace qv::e2e
