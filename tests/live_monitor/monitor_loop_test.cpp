// The live monitor's passes with a stand-in yt-dlp: which channel is probed and announced, what each
// probe outcome leaves in the list, pictures that are due, and channels removed during their probe.
#include <gtest/gtest.h>

#include "live_monitor/probe.h"
#include "monitor_fixture.h"
#include "support/polling.h"
#include "support/process_groups.h"
#include "tools/dependencies.h"

namespace qv::live_monitor {
namespace {

using testing::StubResponse;

// Each case sets a list, drives passes by hand through run_pass and then reads back what was
// probed, announced and stored.
class MonitorLoopTest : public MonitorTest {
  protected:
    void SetUp() override { install_tools(); }
};

TEST_F(MonitorLoopTest, PassesWithoutAnEligibleChannelAnnounceNothingToProbeAndWriteNothing) {
    // A recording that runs keeps its channel "recording", which is never probed.
    library::LibraryItem running;
    // This id has to match active_recording_id below. With the item present and still Processing
    // the channel keeps its status; without it the pass would turn the channel Offline and write
    // the list, as the last case shows.
    running.id = "gravando";
    running.title = "Gravando";
    running.type = library::ItemType::Recording;
    running.status = library::ItemStatus::Processing;
    running.date = "2026-01-01T00:00:00+00:00";
    ASSERT_TRUE(library::add_library_item(library(), running));
    auto recording = channel("c-rec", "rec");
    recording.status = ChannelStatus::Recording;
    recording.active_recording_id = "gravando";

    const std::vector<std::vector<MonitoredChannel>> lists = {
        {},
        {channel("c-off", "desligado", false)},
        {recording, channel("c-off", "desligado", false)},
    };
    for (const auto& list : lists) {
        set_channels(list);
        // The announcements pile up across the three lists, so the count is taken first and just
        // the two new ones are compared.
        const auto before = progress().size();
        run_pass();
        run_pass();
        const auto sent = progress();
        ASSERT_EQ(sent.size(), before + 2) << list.size();
        EXPECT_EQ(sent[before], progress_of(nullptr, nullptr));
        // The second announcement is compared as text, which pins the key names, the nulls and the
        // 60 seconds without going through progress_of.
        EXPECT_EQ(sent[before + 1].dump(), R"({"justChecked":null,"nextUp":null,"secondsUntilNext":60})");
        EXPECT_EQ(channels(), list);
    }
    EXPECT_TRUE(probed().empty());
    EXPECT_FALSE(fs::exists(store_path()));
    EXPECT_TRUE(events(kLiveMonitorChangedEvent).empty());
    // 3 s before the first pass, 60 s after each.
    const std::vector<std::chrono::milliseconds> waits = clock.sleeps();
    // One wait before the first pass plus one after each of the 3 x 2 passes makes 7.
    ASSERT_EQ(waits.size(), 7u);
    EXPECT_EQ(waits[0], std::chrono::seconds(3));
    for (std::size_t i = 1; i < waits.size(); ++i) EXPECT_EQ(waits[i], std::chrono::seconds(60));
}

TEST_F(MonitorLoopTest, EnabledChannelsAreProbedInTurnAndTheNextOneIsAnnounced) {
    // The switched-off channel stands first in the list, so the turn has to step over it both at
    // the start and when it wraps round.
    const auto a = channel("id-a", "A", false);
    const auto b = channel("id-b", "B");
    const auto c = channel("id-c", "C");
    set_channels({a, b, c});
    run_pass();
    run_pass();
    run_pass();
    // Two eligible channels and three passes: b, c, then round to b again.
    EXPECT_EQ(probed(), (std::vector<std::string>{b.url, c.url, b.url}));
    // The first id is the channel probed in that pass, the second the one whose turn comes next.
    EXPECT_EQ(progress(), (std::vector<Json>{progress_of("id-b", "id-c"), progress_of("id-c", "id-b"),
                                             progress_of("id-b", "id-c")}));
    // Every probe's result is written and announced.
    EXPECT_EQ(events(kLiveMonitorChangedEvent).size(), 3u);
    EXPECT_EQ(records::write_json(channels()), Json::parse(store_text()));

    // A single eligible channel is probed now and next.
    set_channels({b});
    // The turn left behind by the longer list must still land on the one channel that remains.
    run_pass();
    EXPECT_EQ(progress().back(), progress_of("id-b", "id-b"));
}

TEST_F(MonitorLoopTest, EachProbeOutcomeIsStoredOnTheChannel) {
    // With a deno in the tools folder the probe adds --js-runtimes and its path, which the
    // argument check below expects.
    testing::write_test_file(tools() / "deno", "#!/bin/sh\nexit 0\n");
    fs::permissions(tools() / "deno", fs::perms(0755));
    struct Case {
        const char* answer;
        ChannelStatus before;
        ChannelStatus after;
        std::optional<std::string> last_error;
    };
    // The cases that end Online also start Online. A live answer for a channel in another state
    // starts a recording, as the recording tests show, and these cases expect none.
    const Case cases[] = {
        {"offline", ChannelStatus::Error, ChannelStatus::Offline, std::nullopt},
        // A megabyte on each output is drained, not left to fill a pipe.
        {"chatty", ChannelStatus::Online, ChannelStatus::Online, std::nullopt},
        {"live", ChannelStatus::Online, ChannelStatus::Online, std::nullopt},
        {"hang", ChannelStatus::Offline, ChannelStatus::Error, std::string(kProbeTimeoutText)},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto probed_channel = channel("id-" + std::to_string(++n), std::string("canal") + c.answer);
        probed_channel.status = c.before;
        // An old error is put in place so that an empty last_error proves the pass cleared it, and
        // the timeout text proves it was replaced.
        probed_channel.last_error = "anterior";
        answer(probed_channel.url, c.answer);
        set_channels({probed_channel});
        // The clock moves on for each case, so each expects a time stamp of its own.
        wall_now = wall_now.load() + std::chrono::seconds(61);
        run_pass();
        const auto stored = listed(probed_channel.id);
        EXPECT_EQ(stored.status, c.after) << c.answer;
        EXPECT_EQ(stored.last_error, c.last_error) << c.answer;
        EXPECT_EQ(stored.last_checked_at, now_seconds()) << c.answer;
        EXPECT_FALSE(stored.active_recording_id) << c.answer;
        // The address goes last, behind "--", after the script runtime.
        EXPECT_EQ(testing::read_test_file(tools() / "probe_args"),
                  "--simulate\n--skip-download\n--no-warnings\n--no-playlist\n-q\n--js-runtimes\ndeno:" +
                      (tools() / "deno").string() + "\n--\n" + probed_channel.url + "\n")
            << c.answer;
    }
    // The script's pid is used as the group id, which holds as long as the probe starts it as the
    // leader of its own process group. Killing the script alone could leave its children behind.
    const pid_t hung = std::stoi(testing::read_test_file(tools() / "hang.pid"));
    // The killed group's members are gone once the system has reaped them, which a loaded machine may delay.
    EXPECT_TRUE(testing::wait_until([&] { return !testing::group_alive(hung); }, std::chrono::seconds(10)))
        << "the hung probe's group is left";
    EXPECT_TRUE(recordings().empty());

    // Without the tool no probe can start. That must end as an Error on the channel, with the text
    // for a missing tool, and not stop the pass.
    fs::remove(tools() / "yt-dlp");
    auto missing = channel("id-missing", "semferramenta");
    set_channels({missing});
    run_pass();
    EXPECT_EQ(listed(missing.id).status, ChannelStatus::Error);
    EXPECT_EQ(listed(missing.id).last_error, tools::tool_not_found_text("yt-dlp"));
}

TEST_F(MonitorLoopTest, APictureIsLookedUpOnlyWhenMoreThanAWeekOld) {
    auto b = channel("id-b", "B");
    // 604800 s is 7 x 24 x 3600, exactly one week. That age is not yet due; one second later, at
    // 604801, it is.
    b.avatar_checked_at = now_seconds() - 604800;
    set_channels({b});
    run_pass();
    ASSERT_EQ(listed(b.id).avatar_checked_at, now_seconds() - 604800);

    wall_now = wall_now.load() + std::chrono::seconds(1);
    // Two more announcements are awaited: one for the probe's result in this pass and one for the
    // picture lookup, which may finish after run_pass has returned.
    const auto announced = events(kLiveMonitorChangedEvent).size();
    run_pass();
    // The lookup writes its own time stamp, then announces the list.
    ASSERT_TRUE(
        testing::wait_until([&] { return events(kLiveMonitorChangedEvent).size() >= announced + 2; }));
    EXPECT_NE(listed(b.id).avatar_checked_at, now_seconds() - 604800);
    // The count covers both passes, so it also shows that the first one sent no request.
    EXPECT_EQ(gql.request_count(), 1u);
}

TEST_F(MonitorLoopTest, AChannelRemovedDuringItsProbeStaysRemoved) {
    const auto b = channel("id-b", "B");
    const auto c = channel("id-c", "C");
    set_channels({b, c});
    // For this answer the script creates gate.entered and holds the probe until gate.open appears,
    // which leaves time to change the list in between.
    answer(b.url, "gate");
    // The pass blocks until the gate opens, so it needs a thread of its own while the test removes
    // the channel.
    std::thread pass([&] { run_pass(); });
    ASSERT_TRUE(testing::wait_until([&] { return fs::exists(tools() / "gate.entered"); }));
    EXPECT_EQ(call("remove_monitored_channel", {{"id", b.id}}), Json(nullptr));
    // The removal has already written and announced the list. Deleting the file and counting the
    // events now means that what is found after the join comes from the pass.
    fs::remove(store_path());
    const auto announced = events(kLiveMonitorChangedEvent).size();
    testing::write_test_file(tools() / "gate.open", "");
    pass.join();

    // The probe's result for b finds no channel to go to and must not bring it back, yet the pass
    // still writes and announces the list once, with c alone.
    EXPECT_EQ(channels(), std::vector<MonitoredChannel>{c});
    const auto changed = events(kLiveMonitorChangedEvent);
    ASSERT_EQ(changed.size(), announced + 1);
    EXPECT_EQ(changed.back(), records::write_json(std::vector<MonitoredChannel>{c}));
    EXPECT_EQ(Json::parse(store_text()), changed.back());
}

TEST_F(MonitorLoopTest, AChannelWhoseRecordingWasDeletedGoesOfflineEvenWhenSwitchedOff) {
    // No library item has the id "apagada", so the recording counts as gone. The channel is
    // switched off and is never probed, which leaves the check of running recordings as the one
    // step that can correct its status.
    auto b = channel("id-b", "B", false);
    b.status = ChannelStatus::Recording;
    b.active_recording_id = "apagada";
    set_channels({b});
    run_pass();
    EXPECT_EQ(listed(b.id).status, ChannelStatus::Offline);
    EXPECT_FALSE(listed(b.id).active_recording_id);
    EXPECT_EQ(events(kLiveMonitorChangedEvent).size(), 1u);
    EXPECT_TRUE(probed().empty());
}

}  // namespace
}  // namespace qv::live_monitor
