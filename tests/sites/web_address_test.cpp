/*
 * Checks the address parser and the two site tests built for different strictness: the YouTube
 * test searches the text for a domain, while the Twitch test demands a web address whose host
 * matches.
 */
#include "sites/web_address.h"

#include <gtest/gtest.h>

namespace qv::sites {
namespace {

TEST(WebAddress, OnlyAbsoluteHttpAddressesWithAHostParse) {
    // Scheme and host are lowered, but the path keeps its case. The query comes without its
    // question mark, and the part after `#` shows up in neither.
    auto address = parse_web_address("HTTPS://WWW.Twitch.TV/somechannel/clip/AbC?x=1#top");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->scheme, "https");
    EXPECT_EQ(address->host, "www.twitch.tv");
    EXPECT_EQ(address->path, "/somechannel/clip/AbC");
    EXPECT_EQ(address->query, "x=1");
    EXPECT_EQ(parse_web_address("http://example.com")->path, "/");

    // Blanks are not trimmed and line breaks not skipped; either one refuses the address, as does
    // a scheme without a host.
    for (const char* refused :
         {"", "twitch.tv/clip/AbC", "-J", "--exec=rm", "ftp://example.com/a", "file:///etc/passwd",
          "https://", "https:// example.com", "https://exa mple.com/", "https://example.com/a\nb",
          " https://example.com", "javascript:alert(1)"})
        EXPECT_FALSE(parse_web_address(refused)) << refused;
}

TEST(WebAddress, YoutubeIsASubstringTestOfItsThreeDomains) {
    // No scheme is needed and case does not matter; even a mention inside another site's query
    // counts.
    for (const char* yes : {"https://M.YOUTUBE.COM/watch?v=x", "https://youtu.be/abc",
                            "youtube-nocookie.com/embed/x", "https://example.com/?next=youtube.com"})
        EXPECT_TRUE(is_youtube_url(yes)) << yes;
    for (const char* no : {"https://www.twitch.tv/x", "https://you.tube/x", ""})
        EXPECT_FALSE(is_youtube_url(no)) << no;
}

TEST(WebAddress, TwitchMeansTwitchsOwnHostsOnly) {
    for (const char* yes : {"https://twitch.tv/x", "https://www.twitch.tv/videos/1", "https://m.twitch.tv/x",
                            "https://clips.twitch.tv/AbC", "HTTPS://WWW.TWITCH.TV/x"})
        EXPECT_TRUE(is_twitch_address(yes)) << yes;
    for (const char* no : {"https://eviltwitch.tv/x", "https://twitch.tv.evil.com/x",
                           "https://evil.com/twitch.tv", "https://evil.com/?u=https://www.twitch.tv/",
                           "https://twitch.tv@evil.com/x", "twitch.tv/x", "ftp://twitch.tv/x"})
        EXPECT_FALSE(is_twitch_address(no)) << no;
}

}  // namespace
}  // namespace qv::sites
