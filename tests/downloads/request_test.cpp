/*
 * Downloads from local TLS stub servers through two entry points: request_download hands the body
 * to callbacks in chunks, and download_to_file writes it to disk and reports progress. A test
 * usually sets an answer on the server, calls the fixture's fetch, then checks the error text, the
 * target file and the recorded progress. The fixture's authority is trusted for the test, so
 * ordinary https addresses work. Failures are told apart by their user-facing text, which depends
 * on how far the exchange got.
 */
#include "downloads/request.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <thread>

#include "downloads/file_download.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::downloads {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RecordedRequest;
using testing::StubBodyPart;
using testing::StubResponse;
using testing::StubServer;
using testing::TempDir;
using testing::TrustedTestCa;

// Computes the expected digest directly with OpenSSL, apart from the code under test. Each byte
// becomes two lower-case digits, high half first, so the byte 10 gives "0a".
std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 0xF];
    }
    return out;
}

// Gives the body a type that is not a web page, so tests about other matters do not meet that
// refusal.
StubResponse binary(std::string body) {
    StubResponse response;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", "application/octet-stream");
    return response;
}

// The first number is the running count of bytes, not the size of one chunk. The second is the
// announced length, or 0 when the server gave none.
struct Progress {
    std::uint64_t downloaded;
    std::uint64_t total;
};

class DownloadTest : public ::testing::Test {
  protected:
    // Loopback answers at once, so five seconds is ample and still ends a hung test soon.
    DownloadOptions quick() const {
        DownloadOptions options;
        options.timeouts.connect = 5s;
        options.timeouts.inactivity = 5s;
        return options;
    }

    // Runs one complete download into the fixture's target. The label carries its Portuguese
    // article because the messages insert it unchanged, as in "o download de o FFmpeg". Without a
    // digest the content is not compared with anything.
    Result<void> fetch(const std::string& path, const std::string& label = "o FFmpeg",
                       std::optional<std::string> sha256 = std::nullopt) {
        // Reports of an earlier call must go, or tests that fetch twice would mix them with the
        // new ones.
        progress.clear();
        FileDownload download;
        download.url = server.url(path);
        download.label = label;
        download.destination = target;
        download.sha256 = std::move(sha256);
        download.options = quick();
        download.on_progress = [this](std::uint64_t got, std::uint64_t total) {
            progress.push_back({got, total});
        };
        return download_to_file(download);
    }

    // Members are built in this order: the authority comes before the server that takes its
    // identity from it, and the folder before the path inside it.
    TrustedTestCa trust;
    StubServer server{trust.server_identity()};
    TempDir dir;
    fs::path target = dir / "ffmpeg_temp.zip";
    std::vector<Progress> progress;
};

TEST_F(DownloadTest, StatusesGiveTheirTextsAndWriteNothing) {
    // Refusals (401, 403), vanished files (404, 410), a request to wait (429) and server trouble
    // (500, 503) each have their own advice. Other codes, 304 among them, get the general text
    // with the number in it.
    const std::pair<int, std::string> cases[] = {
        {401,
         "O servidor recusou o download de o FFmpeg (erro 401). Antivírus, firewall ou a rede da empresa "
         "costumam ser a causa."},
        {403,
         "O servidor recusou o download de o FFmpeg (erro 403). Antivírus, firewall ou a rede da empresa "
         "costumam ser a causa."},
        {404,
         "o FFmpeg não está mais disponível no endereço que esta versão do Quorvanto usa (erro 404). Não é a "
         "sua internet: atualize o programa e, se já estiver na última versão, fale com o suporte."},
        {410,
         "o FFmpeg não está mais disponível no endereço que esta versão do Quorvanto usa (erro 410). Não é a "
         "sua internet: atualize o programa e, se já estiver na última versão, fale com o suporte."},
        {429,
         "O servidor pediu para esperar antes de baixar o FFmpeg (erro 429). Tente de novo em alguns "
         "minutos."},
        {500, "O servidor está com problema para entregar o FFmpeg (erro 500). Tente de novo mais tarde."},
        {503, "O servidor está com problema para entregar o FFmpeg (erro 503). Tente de novo mais tarde."},
        {408, "O download de o FFmpeg falhou (erro 408)."},
        {418, "O download de o FFmpeg falhou (erro 418)."},
        {304, "O download de o FFmpeg falhou (erro 304)."},
    };
    for (const auto& [status, text] : cases) {
        // Registering the same path again replaces the previous answer, so one address serves
        // every row.
        server.on("GET", "/s", StubResponse::text(status, "nope"));
        auto result = fetch("/s");
        ASSERT_FALSE(result) << status;
        EXPECT_EQ(result.error_text(), text);
        EXPECT_FALSE(fs::exists(target)) << status;
        EXPECT_TRUE(progress.empty());
    }
}

TEST_F(DownloadTest, WebPagesAreRefusedOtherTypesAccepted) {
    const std::string captive =
        "A rede devolveu uma página da web em vez de o Deno. Isso costuma ser wifi com tela de login: entre "
        "na rede "
        "e tente de novo.";
    // The charset after the semicolon must not hide that this is a web page.
    server.on("GET", "/html", StubResponse::text(200, "<html>login</html>", "text/html; charset=utf-8"));
    auto html = fetch("/html", "o Deno");
    ASSERT_FALSE(html);
    EXPECT_EQ(html.error_text(), captive);
    EXPECT_FALSE(fs::exists(target));

    // The upper-case type is accepted because the comparison is case-sensitive.
    for (const char* type : {"TEXT/HTML", "application/octet-stream", "text/plain"}) {
        server.on("GET", "/other", StubResponse::text(200, "bytes", type));
        auto other = fetch("/other");
        EXPECT_TRUE(other) << type << ": " << other.error_text();
    }
    // An answer with no content type is taken as a file, and its bytes are stored.
    StubResponse untyped;
    untyped.body = "bytes";
    server.on("GET", "/untyped", untyped);
    auto plain = fetch("/untyped");
    ASSERT_TRUE(plain) << plain.error_text();
    EXPECT_EQ(testing::read_test_file(target), "bytes");

    // White space before the type is skipped, but a control or non-ASCII byte straight after
    // "html" makes it a different type.
    EXPECT_TRUE(is_web_page_content_type(" \ttext/html"));
    EXPECT_FALSE(is_web_page_content_type("text/htm"));
    EXPECT_FALSE(is_web_page_content_type("text/html\x01"));
    EXPECT_FALSE(is_web_page_content_type("text/html\xC3\xA9"));
}

TEST_F(DownloadTest, RedirectsAreFollowedToTheirEnd) {
    // The first hop gives a relative address and the second an absolute one; both must resolve.
    server.on("GET", "/a", StubResponse::redirect(302, "/b"));
    server.on("GET", "/b", StubResponse::redirect(301, server.url("/file")));
    server.on("GET", "/file", binary("payload"));
    ASSERT_TRUE(fetch("/a"));
    EXPECT_EQ(testing::read_test_file(target), "payload");

    // Nothing is registered at the second address, so the chain ends in the text for a file that
    // is gone, not in one about redirects.
    server.on("GET", "/gone", StubResponse::redirect(302, "/missing"));
    auto gone = fetch("/gone", "o yt-dlp");
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error_text().starts_with("o yt-dlp não está mais disponível")) << gone.error_text();

    // A hop from https to plain http could hand the file to anyone on the way.
    server.on("GET", "/downgrade",
              StubResponse::redirect(302, "http://127.0.0.1:" + std::to_string(server.port()) + "/file"));
    // The refused hop is reported like a failed connection, although the server did answer the
    // first request.
    auto downgrade = fetch("/downgrade");
    ASSERT_FALSE(downgrade);
    EXPECT_EQ(downgrade.error_text(), download_connect_text("o FFmpeg"));
}

TEST_F(DownloadTest, ConnectionFailuresAndTimeOutsHaveTheirOwnTexts) {
    const std::string connect =
        "Não foi possível conectar para baixar o FFmpeg. Confira sua internet e tente de novo.";
    // The start callback may be left empty; a chunk callback that returns success lets the
    // transfer go on.
    DownloadBody body{.on_start = {}, .on_chunk = [](std::string_view) -> Result<void> { return {}; }};
    // One address has no host, one is no address and one uses another scheme. All three fail
    // before any server is involved.
    for (const char* url : {"https://", "not an address", "ftp://127.0.0.1/file"}) {
        auto result = request_download(url, "o FFmpeg", body);
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error_text(), connect) << url;
    }
    // The port is taken from a server that is then destroyed, so a connection to it meets a closed
    // port and is refused.
    int closed_port = 0;
    {
        StubServer gone{trust.server_identity()};
        closed_port = gone.port();
    }
    auto refused =
        request_download("https://127.0.0.1:" + std::to_string(closed_port) + "/x", "o FFmpeg", body);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), connect);

    // The handler waits 800 ms against a limit of 200 ms, so the client gives up before the answer
    // begins.
    server.on("GET", "/slow", [](const RecordedRequest&) {
        std::this_thread::sleep_for(800ms);
        return binary("late");
    });
    DownloadOptions impatient;
    impatient.timeouts.inactivity = 200ms;
    auto slow = request_download(server.url("/slow"), "o FFmpeg", body, impatient);
    ASSERT_FALSE(slow);
    // No part of an answer had arrived, which sets this text apart from the one for a silence in
    // the middle of a body.
    EXPECT_EQ(slow.error_text(), "O servidor não respondeu em tempo ao baixar o FFmpeg. Tente de novo.");
}

TEST_F(DownloadTest, AnUntrustedCertificateGetsTheConnectionText) {
    // This authority is not added to the trusted ones, so its certificate is well formed but leads
    // to no accepted root.
    testing::TestCa stranger("Someone Else's CA");
    StubServer impostor{stranger.issue_server()};
    impostor.on("GET", "/file", binary("payload"));
    DownloadBody body{.on_start = {}, .on_chunk = [](std::string_view) -> Result<void> { return {}; }};
    auto result = request_download(impostor.url("/file"), "o FFmpeg", body, quick());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), download_connect_text("o FFmpeg"));
    // The handshake fails before any HTTP is sent, so the server must not have seen a request.
    EXPECT_EQ(impostor.request_count(), 0u);
}

TEST_F(DownloadTest, ASilentBodyEndsAsADroppedConnection) {
    StubResponse stalled = binary("");
    // The first 4000 bytes come at once and the rest only after 2000 ms, so the 200 ms limit runs
    // out in the gap. Because the answer had already begun, the failure counts as a dropped
    // connection and not as a server that did not respond.
    stalled.parts = {StubBodyPart{std::string(4000, 'x'), 0ms}, StubBodyPart{std::string(4000, 'y'), 2000ms}};
    server.on("GET", "/stalled", stalled);
    DownloadOptions impatient;
    impatient.timeouts.inactivity = 200ms;
    std::uint64_t received = 0;
    DownloadBody body{.on_start = {}, .on_chunk = [&](std::string_view chunk) -> Result<void> {
                          received += chunk.size();
                          return {};
                      }};
    auto result = request_download(server.url("/stalled"), "o Deno", body, impatient);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), "A conexão caiu no meio do download de o Deno. Tente de novo.");
    // The part that did arrive was handed on before the failure, so a caller has to discard it.
    EXPECT_EQ(received, 4000u);
}

TEST(DownloadFailures, ATimeOutAnywhereInTheCauseCounts) {
    using net::HttpErrorKind;
    EXPECT_TRUE(is_timeout_failure(net::make_http_error(HttpErrorKind::Timeout, {"Timeout was reached"})));
    // The kind says only that connecting failed; the system's own words further down the cause
    // show that it was a time-out. A refused connection has the same kind and must not count.
    EXPECT_TRUE(is_timeout_failure(net::make_http_error(
        HttpErrorKind::Connect,
        {"Couldn't connect to server",
         "Failed to connect to 10.0.0.1 port 443 after 130001 ms: Connection timed out"})));
    EXPECT_FALSE(is_timeout_failure(net::make_http_error(
        HttpErrorKind::Connect, {"Couldn't connect to server", "Failed to connect: Connection refused"})));
    EXPECT_FALSE(
        is_timeout_failure(net::make_http_error(HttpErrorKind::Tls, {"SSL peer certificate was not OK"})));
}

TEST_F(DownloadTest, EachChunkIsReportedWithTheAnnouncedLength) {
    StubResponse parts = binary("");
    std::string whole;
    for (int i = 0; i < 5; ++i) {
        // Sizes run from 3000 to 3004 bytes and letters from a to e, 15010 bytes in all, so a
        // lost, repeated or swapped part would change the result.
        std::string part(3000 + i, char('a' + i));
        whole += part;
        parts.parts.push_back(StubBodyPart{part, 30ms});
    }
    server.on("GET", "/parts", parts);
    ASSERT_TRUE(fetch("/parts"));
    EXPECT_EQ(testing::read_test_file(target), whole);
    // The pauses keep the parts separate, but the network may split one further, so five is a
    // lower bound.
    ASSERT_GE(progress.size(), 5u);
    std::uint64_t previous = 0;
    for (const auto& step : progress) {
        // The count must grow strictly, so a report that brings no new bytes would fail here.
        EXPECT_GT(step.downloaded, previous);
        EXPECT_EQ(step.total, whole.size());
        previous = step.downloaded;
    }
    EXPECT_EQ(progress.back().downloaded, whole.size());

    parts.chunked = true;  // no length announced
    server.on("GET", "/unsized", parts);
    ASSERT_TRUE(fetch("/unsized"));
    EXPECT_EQ(testing::read_test_file(target), whole);
    ASSERT_GE(progress.size(), 5u);
    // Without an announced length the total stays 0 to the end, and a percentage cannot be worked
    // out from it.
    for (const auto& step : progress) EXPECT_EQ(step.total, 0u);
    EXPECT_EQ(progress.back().downloaded, whole.size());
}

TEST_F(DownloadTest, ABodyCutShortIsNeverTakenForTheFile) {
    // A file from before is put in place to show that a failed download does not leave old content
    // looking like a new result.
    testing::write_test_file(target, "previous attempt");
    StubResponse cut = binary("");
    cut.parts = {StubBodyPart{std::string(20000, 'x'), 0ms}, StubBodyPart{std::string(5000, 'y'), 20ms}};
    // The server promises 60000 bytes and sends 20000 + 5000 = 25000, so the end of the stream
    // cannot be taken for the end of the file.
    cut.content_length = 60000;
    server.on("GET", "/cut", cut);
    auto result = fetch("/cut");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), "A conexão caiu no meio do download de o FFmpeg. Tente de novo.");
    EXPECT_FALSE(fs::exists(target));
    // Progress was reported for the bytes that came, so reports alone do not mean that the
    // download succeeded.
    EXPECT_FALSE(progress.empty());
}

TEST_F(DownloadTest, KnownDigestsAreChecked) {
    const std::string body = "the real archive";
    server.on("GET", "/file", binary(body));
    auto good = fetch("/file", "o FFmpeg", sha256_hex(body));
    ASSERT_TRUE(good) << good.error_text();
    EXPECT_EQ(testing::read_test_file(target), body);

    // The same bytes arrive in full but are held against another digest. The good file from the
    // first download is still at the target, and it must be gone afterwards too.
    auto bad = fetch("/file", "o FFmpeg", sha256_hex("another archive"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(
        bad.error_text(),
        "O arquivo baixado de o FFmpeg não confere com o esperado. Tente de novo; se continuar, fale com o "
        "suporte.");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(DownloadTest, DestinationProblemsAreReported) {
    server.on("GET", "/file", binary("x"));
    // The fetch helper reads this member, so the change redirects the download. Missing parent
    // folders are not created; the system's reason is passed on in the text.
    target = dir / "missing-folder" / "file";
    auto missing = fetch("/file");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), "Erro ao criar arquivo: No such file or directory");
}

}  // namespace
}  // namespace qv::downloads
