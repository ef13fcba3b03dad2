/*
 * Exercises the image download and the Twitch badge lookup against an HTTPS stub server on
 * loopback, comparing results and the exact Portuguese error texts. Because the shipped address
 * policy refuses loopback, the image fixture passes its own policy that admits just the stub's
 * address and port. Tests register routes on the stub, call the function, then read the answer and
 * often the stub's request count, which shows whether a refusal came before any request was sent.
 * The address classifier is checked without a server, and the last test sends bad arguments
 * through the command dispatcher.
 */
#include "chat_presets/image_fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "base/base64.h"
#include "chat_presets/commands.h"
#include "support/command_harness.h"
#include "support/stub_server.h"
#include "support/test_tls.h"

namespace qv::chat_presets {
namespace {

using qv::testing::StubResponse;
using qv::testing::StubServer;

// An unexpected success becomes a text that cannot equal an error message, so the comparison fails
// readably. The cut to 40 characters keeps a data URI of millions of characters out of the test
// log.
std::string fetch_error(const Result<std::string>& answer) {
    return answer ? "(accepted) " + answer->substr(0, 40) : answer.error_text();
}

// Passing std::nullopt adds no Content-Type header at all, which is a different case from an empty
// value.
StubResponse image(std::string body, std::optional<std::string> content_type = "image/png") {
    StubResponse response;
    response.body = std::move(body);
    if (content_type) response.headers.emplace_back("Content-Type", *content_type);
    return response;
}

class ChatImageFetchTest : public ::testing::Test {
  protected:
    // Only the stand-in itself may be dialled.
    ImageFetchOptions only_stand_in() const {
        ImageFetchOptions options;
        // The port is copied into the lambda when the options are built. Address and port arrive
        // in network byte order, so both are converted before comparing; any family other than
        // IPv4, ::1 included, is refused.
        options.allow_address = [port = server.port()](const struct sockaddr* address) {
            if (address->sa_family != AF_INET) return false;
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
            return ntohl(v4->sin_addr.s_addr) == INADDR_LOOPBACK && ntohs(v4->sin_port) == port;
        };
        return options;
    }
    Result<std::string> fetch(const std::string& url) { return fetch_image_data_uri(url, only_stand_in()); }

    // Members are built in declaration order and the server's initialiser asks the CA for its
    // identity, so the CA has to stay first.
    qv::testing::TrustedTestCa ca;
    StubServer server{ca.server_identity()};
};

TEST_F(ChatImageFetchTest, OnlyLowerCaseHttpSchemesAreFetchedAndBlanksAreTrimmed) {
    // An upper-case scheme is refused too, and blank input gets the same text as a malformed
    // address. The zero count afterwards shows that none of these led to a request.
    for (const char* url : {"ftp://127.0.0.1/a.png", "HTTPS://127.0.0.1/a.png", "", "   ", "//x/a.png"})
        EXPECT_EQ(fetch_error(fetch(url)), "URL inválida") << url;
    EXPECT_EQ(server.request_count(), 0u);

    // The escape ends at P, which is no hex digit, so the body is the four bytes 89 50 4E 47, or
    // iVBORw== in base64. The blanks and the newline around the address must be gone before it is
    // parsed.
    server.on("GET", "/e.png", image("\x89PNG"));
    EXPECT_EQ(fetch("  " + server.url("/e.png") + " \n").value(), "data:image/png;base64,iVBORw==");
}

TEST_F(ChatImageFetchTest, TheMediaTypeComesFromTheContentTypeCutAtItsParameters) {
    // The three routes cover a type with parameters, no type, and a type that is no image. Without
    // a header the answer is labelled image/png, while an explicit text/html is refused.
    server.on("GET", "/webp", image("RIFF", "image/webp; charset=binary"));
    server.on("GET", "/none", image("RIFF", std::nullopt));
    server.on("GET", "/html", image("<html>", "text/html"));
    EXPECT_EQ(fetch(server.url("/webp")).value(), "data:image/webp;base64,UklGRg==");
    EXPECT_EQ(fetch(server.url("/none")).value(), "data:image/png;base64,UklGRg==");
    EXPECT_EQ(fetch_error(fetch(server.url("/html"))), "A resposta não é uma imagem");

    EXPECT_EQ(image_media_type("image/gif"), "image/gif");
    // The cut is made exactly at the semicolon and nothing is trimmed, so the tab before it stays
    // in the result. A newline or a non-ASCII byte makes the whole value fall back to image/png.
    EXPECT_EQ(image_media_type("image/gif\t;x=1"), "image/gif\t");
    // The literal is split because f is a hex digit and would otherwise be read as part of the
    // \xAF escape.
    EXPECT_EQ(image_media_type("image/g\xC3\xAF"
                               "f"),
              "image/png");
    EXPECT_EQ(image_media_type(std::string("image/gif\n")), "image/png");
}

TEST_F(ChatImageFetchTest, BodiesFromOneByteToTwoMillionPassAndOthersAreRefused) {
    const std::string largest(kMaxImageBytes, 'x');
    server.on("GET", "/largest", image(largest));
    server.on("GET", "/too-large", image(largest + "y"));
    server.on("GET", "/empty", image(""));
    // A chunked response declares no length up front, so the limit must also hold while the body
    // is being received, not just against a Content-Length.
    StubResponse unannounced = image(largest + "yz");
    unannounced.chunked = true;
    server.on("GET", "/chunked", unannounced);

    const auto accepted = fetch(server.url("/largest"));
    ASSERT_TRUE(accepted) << accepted.error_text();
    // The limit applies to the raw body; the base64 text is about a third longer and is still
    // accepted.
    EXPECT_EQ(*accepted, "data:image/png;base64," + base64_encode(largest));
    for (const char* path : {"/too-large", "/empty", "/chunked"})
        EXPECT_EQ(fetch_error(fetch(server.url(path))), "Imagem vazia ou grande demais") << path;
}

TEST_F(ChatImageFetchTest, StatusAndTransportFailuresHaveTheirOwnTexts) {
    // No route was registered for this path, so the stub itself answers 404.
    EXPECT_EQ(fetch_error(fetch(server.url("/missing"))), "HTTP 404");
    server.on("GET", "/gone", StubResponse::text(503, "down"));
    EXPECT_EQ(fetch_error(fetch(server.url("/gone"))), "HTTP 503");
    StubResponse hang_up;
    hang_up.hang_up = true;
    server.on("GET", "/hang-up", hang_up);
    EXPECT_TRUE(fetch_error(fetch(server.url("/hang-up"))).starts_with("Erro ao buscar imagem: "));
}

TEST_F(ChatImageFetchTest, LocalTargetsAreRefusedAtConnectAndAfterRedirects) {
    server.on("GET", "/e.png", image("PNG"));
    // The shipped policy: the stand-in itself is on loopback.
    EXPECT_EQ(fetch_error(fetch_image_data_uri(server.url("/e.png"), ImageFetchOptions{})),
              "Endereço de imagem não permitido");
    EXPECT_EQ(fetch_error(fetch_image_data_uri(
                  "https://localhost:" + std::to_string(server.port()) + "/e.png", ImageFetchOptions{})),
              "Endereço de imagem não permitido");
    EXPECT_EQ(server.request_count(), 0u);

    // Same loopback address but a different port, so the fixture's policy refuses it. This shows
    // the check runs again for the redirect's target and not just for the first address.
    StubServer elsewhere{ca.server_identity()};  // another local port, not allowed
    elsewhere.on("GET", "/e.png", image("PNG"));
    server.on("GET", "/away", StubResponse::redirect(302, elsewhere.url("/e.png")));
    server.on("GET", "/here", StubResponse::redirect(302, server.url("/e.png")));
    EXPECT_EQ(fetch_error(fetch(server.url("/away"))), "Endereço de imagem não permitido");
    EXPECT_EQ(elsewhere.request_count(), 0u);
    EXPECT_EQ(fetch(server.url("/here")).value(), "data:image/png;base64,UE5H");

    // Each hop redirects to the next and hop5 to the image. Starting at hop1 takes five redirects
    // (to hop2, hop3, hop4, hop5 and the image) and passes; starting at hop0 takes six and fails.
    for (int hop = 0; hop < 6; ++hop)
        server.on(
            "GET", "/hop" + std::to_string(hop),
            StubResponse::redirect(302, server.url(hop == 5 ? "/e.png" : "/hop" + std::to_string(hop + 1))));
    EXPECT_EQ(fetch(server.url("/hop1")).value(), "data:image/png;base64,UE5H");  // five redirects
    EXPECT_TRUE(fetch_error(fetch(server.url("/hop0"))).starts_with("Erro ao buscar imagem: "));
}

TEST(PublicAddress, RefusesLocalPrivateAndUnspecifiedTargets) {
    struct Case {
        const char* address;
        bool is_public;
    };
    const Case cases[] = {
        {"8.8.8.8", true},
        {"100.63.255.255", true},
        {"100.128.0.0", true},
        {"172.32.0.1", true},
        {"0.0.0.0", false},
        {"10.1.2.3", false},
        {"100.64.0.1", false},
        {"127.0.0.1", false},
        {"169.254.1.1", false},
        {"172.16.0.1", false},
        {"172.31.9.9", false},
        {"192.168.0.1", false},
        {"2606:4700::1", true},
        {"::", false},
        {"::1", false},
        {"fe80::1", false},
        {"fd00::1", false},
        {"fc00::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:1.1.1.1", true},
    };
    for (const auto& c : cases) {
        sockaddr_storage storage{};
        // inet_pton returns 1 just for text valid in the given family, so IPv6 rows fall through
        // to the second attempt. It fills in the address alone; the family has to be set
        // separately for the classifier to know how to read the storage.
        if (inet_pton(AF_INET, c.address, &reinterpret_cast<sockaddr_in*>(&storage)->sin_addr) == 1) {
            storage.ss_family = AF_INET;
        } else {
            ASSERT_EQ(inet_pton(AF_INET6, c.address, &reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr),
                      1);
            storage.ss_family = AF_INET6;
        }
        EXPECT_EQ(is_public_address(reinterpret_cast<const sockaddr*>(&storage)), c.is_public) << c.address;
    }
}

class TwitchBadgesTest : public ::testing::Test {
  protected:
    // Needs at least one request already received, since back() on an empty list is undefined.
    std::string last_target() const { return server.requests().back().target; }

    qv::testing::TrustedTestCa ca;
    StubServer server{ca.server_identity()};
};

TEST_F(TwitchBadgesTest, BlankRoomIdsAskWithoutAQueryAndTheBodyComesBackUnchanged) {
    // The odd spacing is deliberate: parsing and writing the JSON again would change it, so
    // equality shows the body is passed on byte for byte.
    const std::string body = "{ \"badge_sets\" : {\"vip\": {\"versions\": {}}} , \"z\":1}";
    server.on("GET", "/api/twitch/badges", StubResponse::json(200, body));
    for (std::optional<std::string> room : {std::optional<std::string>(), std::optional<std::string>("  ")}) {
        EXPECT_EQ(fetch_twitch_badges(room, server.base_url()).value(), body);
        EXPECT_EQ(last_target(), "/api/twitch/badges");
    }
    EXPECT_EQ(fetch_twitch_badges(" 12345 ", server.base_url()).value(), body);
    EXPECT_EQ(last_target(), "/api/twitch/badges?broadcasterId=12345");

    const std::size_t asked = server.request_count();
    // Only ASCII digits pass. 1&x=2 would add a query parameter, and the last entry consists of
    // full-width digits, which are not ASCII. The unchanged count shows the refusal comes before
    // any request.
    for (const char* room : {"12a", "1&x=2", "-1", "１２"})
        EXPECT_EQ(fetch_twitch_badges(std::string(room), server.base_url()).error_text(), "roomId inválido")
            << room;
    EXPECT_EQ(server.request_count(), asked);
}

TEST_F(TwitchBadgesTest, FailuresAreWorded) {
    server.on("GET", "/api/twitch/badges", StubResponse::json(500, "{}"));
    EXPECT_EQ(fetch_twitch_badges(std::nullopt, server.base_url()).error_text(), "HTTP 500");
    // Registering the route again replaces its answer. These two bytes are not valid UTF-8, so a
    // 200 response still ends as a read error.
    server.on("GET", "/api/twitch/badges", StubResponse::json(200, "\xFF\xFE"));
    EXPECT_TRUE(fetch_twitch_badges(std::nullopt, server.base_url())
                    .error_text()
                    .starts_with("Erro ao ler resposta: "));
    StubResponse hang_up;
    hang_up.hang_up = true;
    server.on("GET", "/api/twitch/badges", hang_up);
    EXPECT_TRUE(fetch_twitch_badges(std::nullopt, server.base_url())
                    .error_text()
                    .starts_with("Erro ao buscar badges: "));
}

TEST(ChatFetchCommands, AnswerThroughTheDispatcher) {
    // Both payloads are refused while their arguments are checked, so this needs no server. The
    // keys url and roomId are the names the commands expect from their caller.
    qv::testing::CommandHarness harness{chat_presets_commands()};
    EXPECT_EQ(harness.call("fetch_image_data_uri", {{"url", "ftp://x/a.png"}}).error_text(), "URL inválida");
    EXPECT_EQ(harness.call("fetch_twitch_badges", {{"roomId", "abc"}}).error_text(), "roomId inválido");
}

}  // namespace
}  // namespace qv::chat_presets
