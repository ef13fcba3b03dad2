/*
 * Checks the functions that decide which Kick hosts, addresses and byte ranges are accepted,
 * without using the network.
 */
#include "kick/hosts.h"

#include <gtest/gtest.h>

#include "kick/media_fetch.h"

namespace qv::kick {
namespace {

TEST(KickHosts, MediaHostIsTheDomainOrASubdomainOfIt) {
    struct Case {
        std::string_view host;
        bool allowed;
    };
    // The match must begin at a dot or be the whole host: "notlive-video.net" ends in the domain
    // but has no dot before it, and "live-video.net.evil.com" has the domain at the wrong end.
    const Case cases[] = {
        {"live-video.net", true},
        {"abc.us-west-2.playback.live-video.net", true},
        {"x.live-video.net", true},
        {"notlive-video.net", false},
        {"live-video.net.evil.com", false},
        {".live-video.net", true},
        {"", false},
        {"net", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_kick_media_host(c.host, "live-video.net"), c.allowed) << c.host;
    // An empty domain must match nothing, although every text ends in an empty one.
    EXPECT_FALSE(is_kick_media_host("anything", ""));
}

TEST(KickHosts, BuiltInTableNamesKickAndItsNetwork) {
    KickHosts hosts = kick_hosts();
    EXPECT_EQ(hosts.web_base, "https://kick.com");
    EXPECT_EQ(hosts.web_host, "kick.com");
    EXPECT_EQ(hosts.media_domain, "live-video.net");
    EXPECT_TRUE(is_kick_media_host("a.playback.live-video.net"));
    EXPECT_TRUE(is_kick_web_host("www.kick.com", hosts));
    EXPECT_FALSE(is_kick_web_host("kick.com.evil", hosts));
}

TEST(KickHosts, AddressesParseWithLowerCaseSchemeAndHost) {
    auto parsed = parse_absolute_address("HTTPS://CDN.Live-Video.NET:8443/a/b.m3u8?x=1");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->scheme, "https");
    // The port stays out of the host, or the comparison with a domain would fail.
    EXPECT_EQ(parsed->host, "cdn.live-video.net");
    EXPECT_TRUE(parsed->normalized.starts_with("https://")) << parsed->normalized;
    EXPECT_FALSE(parse_absolute_address("not an address"));
    EXPECT_FALSE(parse_absolute_address("/relative/path"));
    EXPECT_FALSE(parse_absolute_address("-o/tmp/x"));
}

TEST(KickMediaRange, OnlyPlainByteRangesPass) {
    struct Case {
        std::string_view range;
        bool plain;
    };
    // Both ends count, so 5-5 is one byte, and 10-5 runs backwards. The largest signed 64-bit
    // number passes, while a long run of leading zeros is refused even though its value is 1. The
    // whole text must match, so a line break can't bring in another header.
    const Case cases[] = {
        {"bytes=0-1023", true},
        {"bytes=5-5", true},
        {"bytes=0-9223372036854775807", true},
        {"bytes=0-", false},
        {"bytes=-500", false},
        {"bytes=10-5", false},
        {"bytes=0-1,4-5", false},
        {"bytes= 0-1", false},
        {"Bytes=0-1", false},
        {"items=0-1", false},
        {"bytes=0-1\r\nX-Injected: 1", false},
        {"bytes=+1-2", false},
        {"bytes=00000000000000000001-2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_plain_byte_range(c.range), c.plain) << c.range;
}

}  // namespace
}  // namespace qv::kick
