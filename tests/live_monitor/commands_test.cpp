/*
 * Drives the channel commands by name, as a caller would, and compares four views of the result:
 * the command's answer, the list in memory, the JSON file on disk and the change events.
 * Successful calls must leave these in agreement, while refused ones must leave file and events
 * untouched. Tests that need a state no command can set write it into the shared list under its
 * mutex, then run a command over it. The fixture's add() waits for the picture lookup's event, so
 * event counts taken afterwards are stable.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "live_monitor_fixture.h"
#include "sample_channels.h"

namespace qv::live_monitor {
namespace {

namespace fs = std::filesystem;

TEST_F(LiveMonitorTest, AddingDerivesHandleLabelAndAddress) {
    struct Case {
        const char* platform;
        const char* input;
        const char* handle;
        const char* url;
    };
    const Case cases[] = {
        {"twitch", " @Streamer/ ", "Streamer", "https://www.twitch.tv/Streamer"},
        {"youtube", "https://www.youtube.com/@Name/streams?x=1", "Name",
         "https://www.youtube.com/@Name/live"},
        {"youtube", "https://www.youtube.com/c/Other/featured", "Other",
         "https://www.youtube.com/@Other/live"},
        {"kick", "https://kick.com/", "kick.com", "https://kick.com/kick.com"},
        {"twitch", "https://www.twitch.tv/live", "live", "https://www.twitch.tv/live"},
        {"kick", "https://www.twitch.tv/Someone", "Someone", "https://kick.com/Someone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Json added = add(c.platform, c.input);
        EXPECT_EQ(added["platform"], c.platform);
        EXPECT_EQ(added["handle"], c.handle);
        EXPECT_EQ(added["label"], c.handle);
        EXPECT_EQ(added["url"], c.url);
        EXPECT_EQ(added["id"].get<std::string>().size(), 36u);
    }
    EXPECT_EQ(channels().size(), std::size(cases));
    // The list command and the file hold the same JSON, so the answer can be compared with the
    // stored text without any mapping.
    EXPECT_EQ(call("get_live_monitor"), Json::parse(store_text()));
}

TEST_F(LiveMonitorTest, ANewChannelTakesItsSwitchesAndEverythingElseEmpty) {
    Json added = add("kick", "canal",
                     {{"label", "  Meu canal  "},
                      {"recordChat", true},
                      {"clipCommands", false},
                      {"markCommands", false},
                      {"maxHeight", 480}});
    EXPECT_EQ(added["label"], "Meu canal");
    EXPECT_EQ(added["enabled"], true);
    EXPECT_EQ(added["status"], "unknown");
    EXPECT_EQ(added["recordChat"], true);
    EXPECT_EQ(added["clipCommands"], false);
    EXPECT_EQ(added["markCommands"], false);
    EXPECT_EQ(added["maxHeight"], 480);
    for (const char* key : {"lastCheckedAt", "lastError", "activeRecordingId", "extractAutomationId",
                            "endAutomationId", "avatarUrl", "avatarCheckedAt"})
        EXPECT_TRUE(added[key].is_null()) << key;
    for (const char* key : {"chatChannels", "clipChannels", "markChannels"})
        EXPECT_EQ(added[key], Json::array());
    // Pins the number of keys in a channel's JSON; adding or dropping a field has to be matched
    // here.
    EXPECT_EQ(added.size(), 21u);
    // A label that is blank after trimming falls back to the handle.
    EXPECT_EQ(add("twitch", "outro", {{"label", "   "}})["label"], "outro");
}

TEST_F(LiveMonitorTest, RefusedAddsChangeNothing) {
    add("twitch", "Streamer");
    // Both snapshots come after the first add has settled, so a late picture event can't be
    // mistaken for an effect of the refused calls.
    const std::string before = store_text();
    const auto events_before = changed_events().size();

    struct Case {
        Json payload;
        std::string text;
    };
    const Json base = {{"platform", "twitch"},
                       {"input", "x"},
                       {"recordChat", false},
                       {"clipCommands", true},
                       {"markCommands", true}};
    // Both helpers copy the valid base payload and alter one key, so the refusal can be traced to
    // that key alone.
    auto with = [&](const char* key, Json value) {
        Json payload = base;
        payload[key] = std::move(value);
        return payload;
    };
    auto without = [&](const char* key) {
        Json payload = base;
        payload.erase(key);
        return payload;
    };
    // The first two inputs differ from the stored "Streamer" in letter case and form, yet count as
    // duplicates: /STREAMER/live is reduced to its handle and then compared without regard to
    // case. The platform name gets no such leniency, and "Twitch" is an unknown variant.
    const Case cases[] = {
        {with("input", "sTrEaMeR"), "Esse canal já está na lista."},
        {with("input", "https://www.twitch.tv/STREAMER/live"), "Esse canal já está na lista."},
        {with("input", " /// "), "Informe um handle ou URL do canal."},
        {with("input", "@@"), "Informe um handle ou URL do canal."},
        {with("input", "a/b"), "Esse handle tem caracteres que não servem em um endereço de canal."},
        {with("input", ".."), "Esse handle tem caracteres que não servem em um endereço de canal."},
        {with("platform", "Twitch"),
         "invalid args `platform` for command `add_monitored_channel`: unknown variant `Twitch`, expected "
         "one "
         "of `twitch`, `youtube`, `kick`"},
        {without("recordChat"),
         "invalid args `recordChat` for command `add_monitored_channel`: command add_monitored_channel "
         "missing required key recordChat"},
        {with("maxHeight", -1),
         "invalid args `maxHeight` for command `add_monitored_channel`: invalid value: integer `-1`, "
         "expected u32"},
    };
    for (const auto& c : cases) {
        // Uses refusal() and not add(), which expects an answer and then waits for two events.
        const std::string text = refusal("add_monitored_channel", c.payload);
        EXPECT_EQ(text, c.text) << dump_compact(c.payload);
    }
    EXPECT_EQ(store_text(), before);
    EXPECT_EQ(changed_events().size(), events_before);
    EXPECT_EQ(channels().size(), 1u);

    // The same handle on another platform is another channel.
    add("kick", "streamer");
    add("youtube", "STREAMER");
    EXPECT_EQ(channels().size(), 3u);
}

// The channel as the monitor might have left it: every field away from its default.
MonitoredChannel seasoned(const MonitoredChannel& added) {
    MonitoredChannel channel = golden_channels()[0];
    // Identity stays that of the added channel, so the id still finds it and its address still
    // matches its handle.
    channel.id = added.id;
    channel.platform = added.platform;
    channel.handle = added.handle;
    channel.url = added.url;
    return channel;
}

TEST_F(LiveMonitorTest, UpdateReplacesTheSettingsAndKeepsTheRest) {
    const std::string id = add("twitch", "Streamer")["id"];
    {
        // The list is shared with the commands, so it is edited under its mutex, and the block
        // lets go of the lock before the next call. Writing here bypasses both the save and the
        // event, which is why the event count is read afterwards.
        std::lock_guard lock(monitor().channels->mutex);
        monitor().channels->channels[0] = seasoned(monitor().channels->channels[0]);
    }
    const MonitoredChannel before = channels()[0];
    const auto events_before = changed_events().size();

    Json updated = call("update_monitored_channel", {{"id", id},
                                                     {"settings",
                                                      {{"label", " \t "},
                                                       {"recordChat", false},
                                                       {"chatChannels", {" z ", "z"}},
                                                       {"clipCommands", true},
                                                       {"markCommands", true},
                                                       {"clipChannels", Json::array()},
                                                       {"markChannels", {"m"}},
                                                       {"ignored", 1}}}});
    // Built from the earlier copy so that fields outside the settings, such as status and picture
    // data, must survive. The blank label becomes the handle, the chat list is stored as given
    // without trimming or removing repeats, and the unknown key has no effect. Height and
    // automation ids were left out of the payload, which clears them instead of keeping the old
    // values.
    MonitoredChannel expected = before;
    expected.label = "Streamer";
    expected.record_chat = false;
    expected.chat_channels = {" z ", "z"};
    expected.clip_commands = true;
    expected.mark_commands = true;
    expected.clip_channels = {};
    expected.mark_channels = {"m"};
    expected.max_height.reset();
    expected.extract_automation_id.reset();
    expected.end_automation_id.reset();
    EXPECT_EQ(updated, records::write_json(expected));
    EXPECT_EQ(channels()[0], expected);
    EXPECT_EQ(Json::parse(store_text()), Json::array({updated}));
    // One update gives one event, and that event carries the whole list, not just the changed
    // channel.
    ASSERT_EQ(changed_events().size(), events_before + 1);
    EXPECT_EQ(changed_events().back(), Json::array({updated}));

    // The array form of the settings; optional values given.
    updated = call("update_monitored_channel", {{"id", id},
                                                {"settings",
                                                 {" Rótulo ", true, Json::array(), false, false,
                                                  Json::array(), Json::array(), 1080, "e", nullptr}}});
    // In the array form fields are matched by position; the last three are the height, the extract
    // automation and the end automation.
    EXPECT_EQ(updated["label"], "Rótulo");
    EXPECT_EQ(updated["maxHeight"], 1080);
    EXPECT_EQ(updated["extractAutomationId"], "e");
    EXPECT_TRUE(updated["endAutomationId"].is_null());

    // The first 35 of the id's 36 characters: a prefix must not match.
    EXPECT_EQ(refusal("update_monitored_channel",
                      {{"id", id.substr(0, 35)},
                       {"settings", {"", false, Json::array(), true, true, Json::array(), Json::array()}}}),
              "Canal não encontrado.");
    // Settings replace the whole set, so a partial object is refused rather than merged.
    EXPECT_EQ(refusal("update_monitored_channel", {{"id", id}, {"settings", {{"label", "x"}}}}),
              "invalid args `settings` for command `update_monitored_channel`: missing field `recordChat`");
}

TEST_F(LiveMonitorTest, ToggleSwitchesAndOnlyDisablingResetsTheStatus) {
    const std::string id = add("kick", "canal")["id"];
    struct Case {
        bool enabled;
        ChannelStatus status;
        ChannelStatus after;
    };
    // Columns are the state before, the status before and the status after. Disabling turns Error,
    // Online and Offline into Unknown, but Recording stays. Enabling keeps whatever status was
    // there, so a disabled channel in Error is still in Error once enabled.
    const Case cases[] = {
        {true, ChannelStatus::Recording, ChannelStatus::Recording},
        {true, ChannelStatus::Error, ChannelStatus::Unknown},
        {true, ChannelStatus::Online, ChannelStatus::Unknown},
        {true, ChannelStatus::Offline, ChannelStatus::Unknown},
        {false, ChannelStatus::Error, ChannelStatus::Error},
        {false, ChannelStatus::Online, ChannelStatus::Online},
        {false, ChannelStatus::Recording, ChannelStatus::Recording},
    };
    for (const auto& c : cases) {
        {
            // Sets the starting point directly, since repeated toggles could not produce each
            // pairing of switch and status.
            std::lock_guard lock(monitor().channels->mutex);
            monitor().channels->channels[0].enabled = c.enabled;
            monitor().channels->channels[0].status = c.status;
        }
        const auto events_before = changed_events().size();
        EXPECT_EQ(call("toggle_monitored_channel", {{"id", id}}), Json(nullptr));
        const auto after = channels()[0];
        EXPECT_EQ(after.enabled, !c.enabled);
        EXPECT_EQ(after.status, c.after);
        EXPECT_EQ(Json::parse(store_text())[0]["status"], records::write_json(c.after));
        EXPECT_EQ(changed_events().size(), events_before + 1);
    }
    // Ids are compared exactly; a trailing space is not trimmed as it is for a handle.
    EXPECT_EQ(refusal("toggle_monitored_channel", {{"id", id + " "}}), "Canal não encontrado.");
}

TEST_F(LiveMonitorTest, RemoveDropsTheChannelAndAnUnknownIdWritesNothing) {
    const std::string first = add("kick", "um")["id"];
    const std::string second = add("kick", "dois")["id"];
    const std::string before = store_text();
    const auto events_before = changed_events().size();
    EXPECT_EQ(refusal("remove_monitored_channel", {{"id", "nao-existe"}}), "Canal não encontrado.");
    EXPECT_EQ(store_text(), before);
    EXPECT_EQ(changed_events().size(), events_before);

    EXPECT_EQ(call("remove_monitored_channel", {{"id", first}}), Json(nullptr));
    ASSERT_EQ(channels().size(), 1u);
    EXPECT_EQ(channels()[0].id, second);
    // The event sent after the removal holds the list as it now stands, without the removed
    // channel.
    EXPECT_EQ(changed_events().back(), call("get_live_monitor"));
    EXPECT_EQ(call("remove_monitored_channel", {{"id", second}}), Json(nullptr));
    // Removing the last channel writes an empty array and leaves the file in place.
    EXPECT_EQ(store_text(), "[]");
    EXPECT_EQ(call("get_live_monitor"), Json::array());
}

TEST_F(LiveMonitorTest, AFailedWriteIsTheAnswerAndIsNotAnnounced) {
    // The mount needs an existing directory to cover.
    fs::create_directories(root());
    // A read-only mount makes the save fail even for a privileged user, whom permission bits would
    // not stop. Without the right to mount, the test is skipped.
    if (::mount("tmpfs", root().c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        GTEST_SKIP() << "mounting a read-only tmpfs needs CAP_SYS_ADMIN: " << std::strerror(errno);
    Json payload = {{"platform", "kick"},
                    {"input", "canal"},
                    {"recordChat", false},
                    {"clipCommands", true},
                    {"markCommands", true}};
    const std::string text = refusal("add_monitored_channel", payload);
    // Copied before the unmount, while the checks wait until after it: a failed ASSERT returns at
    // once and would otherwise leave the mount over the data folder.
    const auto kept = channels();
    ::umount2(root().c_str(), MNT_DETACH);

    EXPECT_EQ(text, "Erro ao salvar live_monitor: Read-only file system");
    EXPECT_TRUE(changed_events().empty());
    ASSERT_EQ(kept.size(), 1u);  // kept in memory for the next successful write
    EXPECT_FALSE(fs::exists(store_path()));
    EXPECT_EQ(kick.request_count(), 0u) << "no picture lookup for a channel that was not saved";

    // With the folder writable again, toggling saves the full list, which brings the channel from
    // the failed add to disk.
    EXPECT_EQ(call("toggle_monitored_channel", {{"id", kept[0].id}}), Json(nullptr));
    EXPECT_EQ(Json::parse(store_text()).size(), 1u);
}

}  // namespace
}  // namespace qv::live_monitor
