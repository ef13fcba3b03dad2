/*
 * Exercises the lookup of a channel's picture against stub Twitch, YouTube and Kick servers, both
 * through the add command and by calling the fetch directly. A lookup ends by stamping the
 * channel, saving the list and announcing the change, whether or not a new address was found; a
 * channel removed meanwhile is the exception and leaves no trace. The tests therefore read three
 * places: the channel list in memory, the stored file and the recorded change events.
 */
#include "live_monitor/avatar_refresh.h"

#include <gtest/gtest.h>

#include <future>

#include "live_monitor_fixture.h"
#include "twitch/gql.h"

namespace qv::live_monitor {
namespace {

using testing::StubResponse;

// Adds shortcuts for putting a channel straight into the monitor's list and running one lookup on
// the calling thread, so a test can check the outcome as soon as fetch returns.
class AvatarRefreshTest : public LiveMonitorTest {
  protected:
    // A listed channel whose picture address is already known, without going through the add command.
    MonitoredChannel listed(ChannelPlatform platform, std::string handle, std::string id = "") {
        MonitoredChannel channel;
        // Has to come before the handle is moved from below, since the default id is built from
        // it.
        channel.id = id.empty() ? "canal-" + handle : id;
        channel.platform = platform;
        channel.handle = std::move(handle);
        channel.url = "https://example/x";
        channel.label = "x";
        channel.avatar_url = "https://cdn.example/anterior.png";
        // Held until the return, because the list is shared with the monitor's own code. Nothing
        // is saved or announced here, so later events and file contents come from the lookup.
        std::lock_guard lock(monitor().channels->mutex);
        monitor().channels->channels.push_back(channel);
        return channel;
    }
    void fetch(const MonitoredChannel& channel,
               std::chrono::milliseconds limit = channel_avatar::kAvatarRequestLimit) {
        fetch_channel_avatar(*monitor().channels, channel.id, channel.platform, channel.handle, limit);
    }
    MonitoredChannel stored(const std::string& id) {
        for (const auto& channel : channels())
            if (channel.id == id) return channel;
        // Records a failure without stopping the test, as gtest's fatal assertions cannot be used
        // in a function that returns a value; the caller goes on with an empty channel.
        ADD_FAILURE() << id << " is gone";
        return {};
    }
    std::size_t platform_requests() const {
        return gql.request_count() + youtube.request_count() + kick.request_count();
    }
};

TEST_F(AvatarRefreshTest, EachPlatformsPictureIsStoredAfterAnAdd) {
    gql.on("POST", "/gql",
           StubResponse::json(200, R"({"data":{"user":{"profileImageURL":"https://cdn.example/t.png"}}})"));
    youtube.on("GET", "/@Nome",
               StubResponse::text(200, R"(<meta property="og:image" content="https://yt3.example/y.jpg">)",
                                  "text/html"));
    kick.on("GET", "/api/v2/channels/canal",
            StubResponse::json(200, R"({"user":{"profile_pic":"https://files.example/k.webp"}})"));
    // Written before the adds so that a saved token exists while the lookups run; otherwise the
    // missing Authorization header below would prove nothing.
    testing::write_test_file(root() / "auth.json", R"({"twitch_oauth": "segredo"})");

    const auto before = now_epoch_seconds();
    const std::string twitch = add("twitch", "Streamer")["id"];
    const std::string youtube_id = add("youtube", "https://www.youtube.com/@Nome/streams")["id"];
    const std::string kick_id = add("kick", "CaNaL")["id"];
    // No wait follows the adds, so each lookup must have stamped its channel by the time add
    // returns for the stamp to fall between before and after.
    const auto after = now_epoch_seconds();

    EXPECT_EQ(stored(twitch).avatar_url, "https://cdn.example/t.png");
    EXPECT_EQ(stored(youtube_id).avatar_url, "https://yt3.example/y.jpg");
    EXPECT_EQ(stored(kick_id).avatar_url, "https://files.example/k.webp");
    for (const auto& channel : channels()) {
        ASSERT_TRUE(channel.avatar_checked_at);
        EXPECT_GE(*channel.avatar_checked_at, before);
        EXPECT_LE(*channel.avatar_checked_at, after);
    }
    // Each add is announced twice: the new channel, then its picture; the file holds the last state.
    const auto events = changed_events();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events.back(), Json::parse(store_text()));

    const auto asked = gql.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Client-ID"), std::string(twitch::twitch_client_id()));
    EXPECT_FALSE(asked[0].header("Authorization")) << "the saved token stays out of picture lookups";
    EXPECT_EQ(Json::parse(asked[0].body)["query"],
              R"(query { user(login: "Streamer") { profileImageURL(width: 150) } })");
    // "CaNaL" was added, so the Kick handle is lower-cased on its way into the path, while the
    // Twitch query above keeps the capital of "Streamer".
    EXPECT_EQ(kick.requests().at(0).target, "/api/v2/channels/canal");
}

TEST_F(AvatarRefreshTest, ALookupThatFindsNoHttpsAddressKeepsThePreviousOne) {
    const auto channel = listed(ChannelPlatform::Youtube, "Nome");
    // Plain http, an address without a scheme and a page with no picture tag are all treated as
    // nothing found.
    const char* pages[] = {
        R"(<meta property="og:image" content="http://yt3.example/y.jpg">)",
        R"(<meta property="og:image" content="//yt3.example/y.jpg">)",
        "<html></html>",
    };
    for (const char* page : pages) {
        youtube.on("GET", "/@Nome", StubResponse::text(200, page, "text/html"));
        const auto events_before = changed_events().size();
        fetch(channel);
        EXPECT_EQ(stored(channel.id).avatar_url, "https://cdn.example/anterior.png") << page;
        EXPECT_TRUE(stored(channel.id).avatar_checked_at);
        // The stamp is already set after the first page, so for the later ones it is this extra
        // event that shows the lookup ran to its end.
        EXPECT_EQ(changed_events().size(), events_before + 1);
    }
}

TEST_F(AvatarRefreshTest, AStandInThatNeverAnswersEndsTheLookupAtItsLimit) {
    const auto channel = listed(ChannelPlatform::Kick, "mudo");
    StubResponse silent = StubResponse::json(200, "{}");
    // The 60 s delay is far beyond both the 300 ms limit and the 5 s bound, so the test passes
    // only if the limit cuts the wait short.
    silent.parts = {{"{", std::chrono::seconds(60)}};
    kick.on("GET", "/api/v2/channels/mudo", silent);

    const auto started = std::chrono::steady_clock::now();
    fetch(channel, std::chrono::milliseconds(300));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(stored(channel.id).avatar_checked_at);
    EXPECT_EQ(stored(channel.id).avatar_url, "https://cdn.example/anterior.png");
    EXPECT_EQ(changed_events().size(), 1u);
}

TEST_F(AvatarRefreshTest, ABlankHandleSendsNoRequestButIsStillStamped) {
    for (auto platform : {ChannelPlatform::Twitch, ChannelPlatform::Youtube, ChannelPlatform::Kick}) {
        // U+3000 is the ideographic space, so blank covers more than ASCII. The handles are all
        // the same, and ids derived from them would collide, hence the platform word as id.
        const auto channel = listed(platform, " \t\u3000", std::string(platform_word(platform)));
        fetch(channel);
        EXPECT_TRUE(stored(channel.id).avatar_checked_at);
    }
    EXPECT_EQ(platform_requests(), 0u);
    EXPECT_EQ(changed_events().size(), 3u);
    EXPECT_EQ(Json::parse(store_text()).size(), 3u);
}

TEST_F(AvatarRefreshTest, AChannelRemovedDuringItsLookupIsNotBroughtBack) {
    // Added before the blocking answer is registered: a lookup started by the add would otherwise
    // wait on a promise nobody fulfils yet, and a second set_value would throw.
    const std::string id = add("twitch", "Streamer")["id"];
    std::promise<void> asked, removed;
    auto removed_future = removed.get_future().share();
    // Tells the test that the request has arrived, then holds the answer back until the removal is
    // done, which fixes the order without sleeping.
    gql.on("POST", "/gql", [&](const testing::RecordedRequest&) {
        asked.set_value();
        removed_future.wait();
        return StubResponse::json(200,
                                  R"({"data":{"user":{"profileImageURL":"https://cdn.example/t.png"}}})");
    });
    std::thread lookup([&] { fetch(channels().at(0)); });
    asked.get_future().wait();
    // Must finish while the lookup is still waiting for its answer; a lookup that kept a lock the
    // removal needs would hang the test here.
    EXPECT_EQ(call("remove_monitored_channel", {{"id", id}}), Json(nullptr));
    // Taken after the removal and before the answer is released, so any later difference can only
    // come from the lookup.
    const std::string after_removal = store_text();
    const auto events_after_removal = changed_events().size();
    removed.set_value();
    // Waits for the lookup to finish before the checks; a std::thread destroyed while still
    // joinable would also end the program.
    lookup.join();

    EXPECT_TRUE(channels().empty());
    EXPECT_EQ(store_text(), after_removal);
    EXPECT_EQ(changed_events().size(), events_after_removal);
}

}  // namespace
}  // namespace qv::live_monitor
