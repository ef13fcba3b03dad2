// What a channel that goes live is recorded as, and which running recordings count as the channel's.
#include "live_monitor/live_recording.h"

#include <gtest/gtest.h>

#include <ctime>

namespace qv::live_monitor {
namespace {

MonitoredChannel channel_of(ChannelPlatform platform, std::string handle) {
    MonitoredChannel channel;
    channel.id = "id-" + handle;
    channel.platform = platform;
    channel.url = channel_page_url(platform, handle);
    channel.label = handle;
    // Moved last because the id, address and label above are still built from the handle.
    channel.handle = std::move(handle);
    return channel;
}

// The defaults describe a recording in progress, so a case names a status or type when it wants to
// depart from that.
library::LibraryItem recording_of(std::string id, std::optional<std::string> source,
                                  library::ItemStatus status = library::ItemStatus::Processing,
                                  library::ItemType type = library::ItemType::Recording) {
    library::LibraryItem item;
    item.id = std::move(id);
    item.type = type;
    item.status = status;
    item.source_url = std::move(source);
    return item;
}

TEST(LiveRecording, TheChatKeyIsThePlatformAndTheHandleInLowerCase) {
    EXPECT_EQ(chat_key(channel_of(ChannelPlatform::Twitch, "SomeStreamer")), "twitch:somestreamer");
    // Lower-casing reaches beyond ASCII: É becomes é.
    EXPECT_EQ(chat_key(channel_of(ChannelPlatform::Youtube, "ÉLAN")), "youtube:élan");
    EXPECT_EQ(chat_key(channel_of(ChannelPlatform::Kick, "k")), "kick:k");
}

TEST(LiveRecording, TheTitleNamesTheLabelAndTheLocalStartTime) {
    std::tm local{};
    // std::tm counts years from 1900 and months from zero, so 2 is March.
    local.tm_year = 2025 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 7;
    // One second short of 09:08, to show that the title cuts the seconds off and does not round.
    local.tm_sec = 59;
    // A negative value lets mktime work out whether daylight saving applies, so the local time
    // reads 09:07 in the zone the test runs in.
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    EXPECT_EQ(live_recording_title("Evening Show", when), "Evening Show live 2025-03-05 09:07");
}

TEST(LiveRecording, ChatListsAreTheChannelsOwnOrItsChatKeyAndNoneWhenSwitchedOff) {
    // The three lists cover the three outcomes. Chat is off, so its own "x" and "y" are ignored;
    // clips are on with no list, so the chat key "twitch:b" stands in; marks are on with a list,
    // so "m" is used as it is.
    auto channel = channel_of(ChannelPlatform::Twitch, "B");
    channel.label = "Rótulo";
    channel.record_chat = false;
    channel.chat_channels = {"x", "y"};
    channel.clip_commands = true;
    channel.mark_commands = true;
    channel.mark_channels = {"m"};
    channel.max_height = 480;
    channel.end_automation_id = "fim";
    const auto request = live_recording_request(channel, std::chrono::system_clock::now());
    EXPECT_EQ(request.url, "https://www.twitch.tv/B");
    EXPECT_TRUE(request.title.starts_with("Rótulo live "));
    EXPECT_EQ(request.chat_channels, std::vector<std::string>{});
    EXPECT_EQ(request.clip_channels, std::vector<std::string>{"twitch:b"});
    EXPECT_EQ(request.mark_channels, std::vector<std::string>{"m"});
    EXPECT_EQ(request.max_height, 480u);
    EXPECT_FALSE(request.extract_automation_id);
    EXPECT_EQ(request.end_automation_id, "fim");

    // Swaps the roles: chat is now on with an empty list and falls back to the chat key, while
    // clips are off and drop their "c".
    channel.record_chat = true;
    channel.chat_channels.clear();
    channel.clip_commands = false;
    channel.clip_channels = {"c"};
    const auto other = live_recording_request(channel, std::chrono::system_clock::now());
    EXPECT_EQ(other.chat_channels, std::vector<std::string>{"twitch:b"});
    EXPECT_EQ(other.clip_channels, std::vector<std::string>{});
}

TEST(LiveRecording, ARecordingAddressNamesItsPlatformAndHandle) {
    struct Case {
        const char* address;
        std::optional<std::pair<std::string, std::string>> channel;
    };
    // Handles come out in lower case and tab names are skipped on either side: /live/@@Nome gives
    // "nome". Unlike handle input, a path of nothing but tab names gives no channel, as
    // /live/STREAMS/@ shows. A missing scheme and doubled slashes are accepted, and a youtu.be
    // path counts as a YouTube handle.
    const Case cases[] = {
        {"https://www.twitch.tv/@B/live", std::pair{"twitch", "b"}},
        {"  HTTPS://WWW.TWITCH.TV/Canal  ", std::pair{"twitch", "canal"}},
        {"http://m.twitch.tv/canal/videos", std::pair{"twitch", "canal"}},
        {"https://www.youtube.com/@Nome/streams", std::pair{"youtube", "nome"}},
        {"https://www.youtube.com/live/@@Nome", std::pair{"youtube", "nome"}},
        {"https://youtu.be/abc", std::pair{"youtube", "abc"}},
        {"kick.com//Canal/", std::pair{"kick", "canal"}},
        {"https://www.twitch.tv/", std::nullopt},
        {"https://www.twitch.tv/live/STREAMS/@", std::nullopt},
        {"https://vimeo.com/canal", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = recorded_channel_of(c.address);
        ASSERT_EQ(found.has_value(), c.channel.has_value()) << c.address;
        // An address without a channel has already been matched against its expected nullopt, and
        // there is nothing to dereference.
        if (!found) continue;
        EXPECT_EQ(found->platform, c.channel->first) << c.address;
        EXPECT_EQ(found->handle, c.channel->second) << c.address;
    }
}

TEST(LiveRecording, OnlyARunningRecordingOfTheSameChannelCounts) {
    const auto b = channel_of(ChannelPlatform::Twitch, "B");
    // Each item ahead of "primeira" fails on a single point: no address, another platform, already
    // complete, a download, or a handle that merely starts with "b". A comparison dropped from the
    // search would therefore return one of them.
    const std::vector<library::LibraryItem> items = {
        recording_of("sem-endereco", std::nullopt),
        recording_of("outra-plataforma", "https://kick.com/b"),
        recording_of("terminada", "https://www.twitch.tv/b", library::ItemStatus::Complete),
        recording_of("download", "https://www.twitch.tv/b", library::ItemStatus::Processing,
                     library::ItemType::Download),
        recording_of("outro-canal", "https://www.twitch.tv/bb"),
        recording_of("primeira", "https://www.twitch.tv/@B/live"),
        recording_of("segunda", "https://twitch.tv/b"),
    };
    // "segunda" matches too, so this also fixes that the earliest match in list order wins.
    EXPECT_EQ(running_recording_of(b, items), "primeira");
    // The same handle on another platform finds nothing.
    EXPECT_EQ(running_recording_of(channel_of(ChannelPlatform::Youtube, "B"), items), std::nullopt);
}

}  // namespace
}  // namespace qv::live_monitor
