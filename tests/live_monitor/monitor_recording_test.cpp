// Channels that go live are recorded for real: a loopback live HLS stream copied by the stand-in
// yt-dlp into the recording's ffmpeg. Their status follows the recording, a recording started by hand
// is adopted, and a start that fails is kept and tried again.
#include <gtest/gtest.h>

#include <cstring>

#include "monitor_fixture.h"
#include "recording/live_source.h"

namespace qv::live_monitor {
namespace {

// Each case serves a stream with LiveSource, points the tools at it with record_from and answers
// "live", so the pass starts a real recording that the library item then tracks.
class MonitorRecordingTest : public MonitorTest {
  protected:
    void SetUp() override { install_tools(); }

    // Counts the playlist lines that are neither empty nor start with '#', which in HLS are the
    // segment entries. A playlist that does not exist yet gives 0, so this can be polled from the
    // start. The item must have a file name.
    int segments_of(const library::LibraryItem& recorded) {
        std::ifstream in(content() / *recorded.file_name);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') ++count;
        return count;
    }
    // An item that is not in the library counts as not ended, so a wrong id runs into the 60 s
    // limit and gives false.
    bool wait_for_end(const std::string& id) {
        return testing::wait_until(
            [&] { return item(id) && item(id)->status != library::ItemStatus::Processing; },
            std::chrono::seconds(60));
    }

    // Each stream gets its own folder, so the second one in a case cannot pick up segments or a
    // playlist left by the first.
    testing::TempDir stream_folder;
    testing::TempDir second_stream_folder;
};

TEST_F(MonitorRecordingTest, AChannelThatGoesLiveIsRecordedUntilItsRecordingEnds) {
    // The 16 s length makes this stream end by itself, and the recording with it, without a stop
    // command.
    testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240, .seconds = 16});
    // The stream has to offer a segment before the pass runs, or the recording could start on a
    // playlist with nothing in it.
    ASSERT_TRUE(live.wait_for_segments(1));
    record_from(live.url());
    auto b = channel("id-b", "B");
    b.label = "Evening Show";
    b.chat_channels = {"outro"};  // chat is off: not handed over
    b.mark_channels = {"marcas"};
    b.max_height = 240;
    b.extract_automation_id = "auto-x";
    set_channels({b});
    answer(b.url, "live");

    run_pass();
    auto stored = listed(b.id);
    ASSERT_EQ(stored.status, ChannelStatus::Recording) << stored.last_error.value_or("");
    ASSERT_TRUE(stored.active_recording_id);
    EXPECT_FALSE(stored.last_error);
    const auto recorded = item(*stored.active_recording_id);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->type, library::ItemType::Recording);
    // The title is built from the label, not the handle, followed by the start time down to the
    // minute.
    EXPECT_EQ(recorded->title, "Evening Show live 2025-03-05 09:07");
    EXPECT_EQ(recorded->source_url, b.url);
    // This test sets no clip channels, and the recording is given the channel's own chat, in lower
    // case. The mark channels it did set are passed on as they are.
    EXPECT_EQ(recorded->clip_channels, std::vector<std::string>{"twitch:b"});
    EXPECT_EQ(recorded->mark_channels, std::vector<std::string>{"marcas"});
    EXPECT_TRUE(recorded->chat_channels.empty());
    EXPECT_EQ(recorded->max_height, 240u);
    ASSERT_TRUE(recorded->automation);
    EXPECT_EQ(recorded->automation->extract, "auto-x");
    // Two segments show that copying goes on, so the recording is truly running when the next pass
    // looks at it.
    EXPECT_TRUE(testing::wait_until([&] { return segments_of(*recorded) >= 2; }, std::chrono::seconds(40)));

    // While it records, the channel is not probed.
    run_pass();
    EXPECT_EQ(probed().size(), 1u);
    EXPECT_EQ(progress().back(), progress_of(nullptr, nullptr));

    // The stream ends, and so does the recording; the next pass notices.
    ASSERT_TRUE(wait_for_end(recorded->id));
    // The answer has to change before the pass: the pass that notices the end also probes the
    // channel again, and a "live" would start another recording at once.
    answer(b.url, "offline");
    run_pass();
    stored = listed(b.id);
    EXPECT_EQ(stored.status, ChannelStatus::Offline);
    EXPECT_FALSE(stored.active_recording_id);

    // Live again: a new recording, which the user stops.
    testing::LiveSource again(second_stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(again.wait_for_segments(1));
    record_from(again.url());
    answer(b.url, "live");
    run_pass();
    stored = listed(b.id);
    ASSERT_EQ(stored.status, ChannelStatus::Recording);
    ASSERT_TRUE(stored.active_recording_id);
    EXPECT_NE(*stored.active_recording_id, recorded->id);
    EXPECT_EQ(call("stop_recording", {{"id", *stored.active_recording_id}}), Json(nullptr));
    ASSERT_TRUE(wait_for_end(*stored.active_recording_id));
    run_pass();  // noticed first, then probed again: still live, so recorded once more
    // The id differs after a single pass, because the old recording was dropped and a new one
    // started in it. The three recordings are the one that ran out, the one stopped and this last
    // one.
    EXPECT_NE(listed(b.id).active_recording_id, stored.active_recording_id);
    EXPECT_EQ(recordings().size(), 3u);
}

TEST_F(MonitorRecordingTest, ARecordingStartedByHandForTheChannelIsAdopted) {
    testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(live.wait_for_segments(1));
    record_from(live.url());
    // Host case, the "@" and the trailing "/LIVE" all differ from the channel's own address, so
    // adoption has to compare the channel meant and not the text.
    auto started =
        harness.call("start_recording", {{"url", "https://WWW.Twitch.tv/@b/LIVE"}, {"title", "Mão"}});
    ASSERT_TRUE(started) << started.error_text();
    auto b = channel("id-b", "B");
    // From Error a live answer would normally start a recording. Finding the running one must take
    // the place of that start, which the count of 1 confirms.
    b.status = ChannelStatus::Error;
    set_channels({b});
    answer(b.url, "live");

    run_pass();
    const auto stored = listed(b.id);
    EXPECT_EQ(stored.status, ChannelStatus::Recording);
    EXPECT_EQ(stored.active_recording_id, started->get<std::string>());
    EXPECT_EQ(recordings().size(), 1u);
}

TEST_F(MonitorRecordingTest, AStartThatFailsIsKeptAsAnErrorAndTriedAgain) {
    fs::create_directories(content());
    // A read-only mount makes file creation fail even for root, whom permission bits would not
    // stop. Mounting needs a privilege, so the case is skipped where it is not granted.
    if (::mount("tmpfs", content().c_str(), "tmpfs", MS_RDONLY, "size=4g") != 0)
        GTEST_SKIP() << "mounting a read-only tmpfs needs CAP_SYS_ADMIN: " << std::strerror(errno);
    auto b = channel("id-b", "B");
    set_channels({b});
    answer(b.url, "live");
    run_pass();
    // The channel is copied and the mount taken away before anything is asserted, since a failing
    // ASSERT returns at once and would leave the mount over the temporary folder.
    const auto failed = listed(b.id);
    ::umount2(content().c_str(), MNT_DETACH);

    EXPECT_EQ(failed.status, ChannelStatus::Error);
    ASSERT_TRUE(failed.last_error);
    EXPECT_NE(failed.last_error->find("Read-only file system"), std::string::npos) << *failed.last_error;
    // A failed start must leave no item behind in the library.
    EXPECT_TRUE(recordings().empty());

    testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(live.wait_for_segments(1));
    record_from(live.url());
    // The answer is still "live" and the channel is in Error, not Online, so this pass tries the
    // start again and clears the old error.
    run_pass();
    const auto retried = listed(b.id);
    EXPECT_EQ(retried.status, ChannelStatus::Recording);
    EXPECT_FALSE(retried.last_error);
    ASSERT_TRUE(retried.active_recording_id);
    EXPECT_TRUE(item(*retried.active_recording_id));
}

}  // namespace
}  // namespace qv::live_monitor
