/*
 * Checks how typed text becomes a channel handle and how a handle becomes a page address, with
 * direct calls and no fixture. The first two tests loop over tables that pair an input with the
 * expected handle or error text. The page address tests then take handles like those and place
 * each on its platform's site.
 */
#include "live_monitor/channel.h"

#include <gtest/gtest.h>

namespace qv::live_monitor {
namespace {

constexpr const char* kEmpty = "Informe um handle ou URL do canal.";
constexpr const char* kUnsafe = "Esse handle tem caracteres que não servem em um endereço de canal.";

TEST(HandleFromInput, TakesTheHandleFromAHandleOrAnAddress) {
    struct Case {
        std::string_view input;
        std::string_view handle;
    };
    // A tab name at the end, in any letter case, gives way to the name before it: /c/Name/featured
    // gives "Name". When the path holds nothing but tab names the last one stands, so
    // /live/streams gives "streams", and with no path at all the host is the handle.
    const Case cases[] = {
        {" @Streamer/ ", "Streamer"},
        {"Streamer", "Streamer"},
        {"\u3000@@Nome / // ", "Nome"},
        {"https://www.youtube.com/@Name/streams?x=1", "Name"},
        {"https://www.youtube.com/c/Name/featured", "Name"},
        {"https://www.youtube.com/@Name/LIVE#top", "Name"},
        {"http://www.twitch.tv/someone/", "someone"},
        {"https://kick.com/", "kick.com"},
        {"https://kick.com", "kick.com"},
        {"https://www.twitch.tv/live", "live"},
        {"https://www.youtube.com/live/streams", "streams"},
        {"https://www.youtube.com//@@Dupla//featured//", "Dupla"},
    };
    for (const auto& c : cases) {
        auto handle = handle_from_input(c.input);
        // Stops before the dereference below when the input was refused.
        ASSERT_TRUE(handle) << c.input << ": " << handle.error_text();
        EXPECT_EQ(*handle, c.handle) << c.input;
    }
}

TEST(HandleFromInput, RefusesNothingAndTextsThatWouldChangeAnAddress) {
    struct Case {
        std::string_view input;
        std::string_view text;
    };
    // The control character strings are split into two literals because a hex escape swallows the
    // hex digits after it: "\x01b" would be the single character 0x1B.
    const Case cases[] = {
        {"", kEmpty},
        {" /// ", kEmpty},
        {"@@", kEmpty},
        {"https://@@", kEmpty},
        {"https://?x=1", kEmpty},
        {"ftp://host/x", kUnsafe},
        {"a/b", kUnsafe},
        {"a\\b", kUnsafe},
        {"a?b", kUnsafe},
        {"a#b", kUnsafe},
        {"a%2Fb", kUnsafe},
        {"https://kick.com/%40nome", kUnsafe},
        {"a b", kUnsafe},
        {"a\tb", kUnsafe},
        {"a\u00A0b", kUnsafe},
        {"a\u2028b", kUnsafe},
        {std::string_view("a\x01"
                          "b"),
         kUnsafe},
        {"a\x7f"
         "b",
         kUnsafe},
        {"a\u0085b", kUnsafe},
        {".", kUnsafe},
        {"..", kUnsafe},
        {"@..", kUnsafe},
        {"https://kick.com/../", kUnsafe},
    };
    for (const auto& c : cases) EXPECT_EQ(handle_from_input(c.input).error_text(), c.text) << c.input;
}

TEST(ChannelPageUrl, IsThePlatformsPageWithTheHandleAsOneSegment) {
    EXPECT_EQ(channel_page_url(ChannelPlatform::Twitch, "Streamer"), "https://www.twitch.tv/Streamer");
    EXPECT_EQ(channel_page_url(ChannelPlatform::Youtube, "Name"), "https://www.youtube.com/@Name/live");
    EXPECT_EQ(channel_page_url(ChannelPlatform::Kick, "kick.com"), "https://kick.com/kick.com");
    // The ç is two bytes in UTF-8, C3 and A7, and each is escaped on its own.
    EXPECT_EQ(channel_page_url(ChannelPlatform::Kick, "canal-ç:1"), "https://kick.com/canal-%C3%A7%3A1");
}

TEST(NowEpochSeconds, CountsSecondsNotMilliseconds) {
    const auto now = now_epoch_seconds();
    // Epoch seconds passed this lower bound in late 2023; the same moment in milliseconds is near
    // 1.7 trillion, well over the upper bound.
    EXPECT_GT(now, 1'700'000'000);
    EXPECT_LT(now, 100'000'000'000);
}

}  // namespace
}  // namespace qv::live_monitor
