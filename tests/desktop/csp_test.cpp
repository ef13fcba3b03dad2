/*
 * Checks the Content-Security-Policy text built from the page's HTML, two local base addresses,
 * and optional lists of media networks and chat servers. The tests look for whole directives as
 * substrings, so the order of sources inside a directive matters but the order of directives
 * mostly does not. Where the searched text ends in a semicolon, it also proves that no further
 * source follows.
 */
#include "desktop/csp.h"

#include <gtest/gtest.h>

namespace qv::desktop {
namespace {

TEST(ContentSecurityPolicy, InlineScriptsAreAllowedByTheirHashOnly) {
    const std::string html =
        "<html><head><script>document.documentElement.dataset.os = 'linux';</script>"
        "<script type=\"module\" crossorigin src=\"/assets/index.js\"></script></head><body></body></html>";
    const std::string policy = content_security_policy(html, "http://127.0.0.1:4321", "");
    EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos);
    // The last script-src in the policy is also the one carrying the hash, so no later one without
    // it exists.
    EXPECT_EQ(policy.find("script-src 'self' 'sha256-", 0), policy.rfind("script-src"));
    const auto first_hash = policy.find("'sha256-");
    // The module script is loaded by src from the page's own origin, which 'self' covers, so two
    // script tags give one hash.
    EXPECT_EQ(policy.find("'sha256-", first_hash + 1), std::string::npos) << "the module script has no hash";
    EXPECT_NE(policy.find("media-src 'self' blob: http://127.0.0.1:4321;"), std::string::npos);
    EXPECT_NE(policy.find("connect-src 'self' http://127.0.0.1:4321;"), std::string::npos);
    // An empty third argument closes frames entirely; the next test passes an address and gets it
    // as the frame source.
    EXPECT_NE(policy.find("frame-src 'none';"), std::string::npos);
}

TEST(ContentSecurityPolicy, TheHashIsTheScriptsExactText) {
    const std::string policy =
        content_security_policy("<script>alert(1)</script>", "", "http://127.0.0.1:7000");
    // The SHA-256 of "alert(1)", Base64.
    EXPECT_NE(policy.find("'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='"), std::string::npos)
        << policy;
    EXPECT_NE(policy.find("frame-src http://127.0.0.1:7000;"), std::string::npos);
    // The second argument is empty here and leaves no gap: the other address follows blob:
    // directly.
    EXPECT_NE(policy.find("img-src 'self' data: blob: http://127.0.0.1:7000;"), std::string::npos);
}

TEST(ContentSecurityPolicy, PlatformNetworksMayServeMediaAndPlaylistsOnly) {
    const std::string policy = content_security_policy("", "http://127.0.0.1:1", "",
                                                       {"https://*.cdn.example", "https://*.video.example"});
    EXPECT_NE(policy.find(
                  "media-src 'self' blob: http://127.0.0.1:1 https://*.cdn.example https://*.video.example;"),
              std::string::npos)
        << policy;
    EXPECT_NE(
        policy.find("connect-src 'self' http://127.0.0.1:1 https://*.cdn.example https://*.video.example;"),
        std::string::npos);
    // The networks appear under media-src and connect-src but not here, and with no HTML
    // script-src stays at 'self' with no hash.
    EXPECT_NE(policy.find("img-src 'self' data: blob: http://127.0.0.1:1;"), std::string::npos);
    EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
}

TEST(ContentSecurityPolicy, ChatServersMayBeReachedButServeNoMedia) {
    const std::string policy = content_security_policy(
        "", "http://127.0.0.1:1", "", {"https://*.cdn.example"}, {"wss://irc-ws.chat.example"});
    EXPECT_NE(
        policy.find("connect-src 'self' http://127.0.0.1:1 https://*.cdn.example wss://irc-ws.chat.example;"),
        std::string::npos)
        << policy;
    // The semicolon straight after the CDN entry shows that the wss address did not get into
    // media-src.
    EXPECT_NE(policy.find("media-src 'self' blob: http://127.0.0.1:1 https://*.cdn.example;"),
              std::string::npos);
}

TEST(ContentSecurityPolicy, OriginOfABaseAddress) {
    EXPECT_EQ(origin_of("http://127.0.0.1:4321/0123abcd"), "http://127.0.0.1:4321");
    EXPECT_EQ(origin_of("http://127.0.0.1:4321"), "http://127.0.0.1:4321");
    EXPECT_EQ(origin_of(""), "");
}

}  // namespace
}  // namespace qv::desktop
