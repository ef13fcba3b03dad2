// Real recordings: a live HLS stream made by ffmpeg in real time and served on loopback, recorded by
// Debian's yt-dlp piped into ffmpeg, stopped, ended and killed for real.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "base/decimal.h"
#include "library/neighbours.h"
#include "recording/live_source.h"
#include "recording/recording_fixture.h"
#include "records/store_file.h"
#include "settings/app_config.h"
#include "support/process_groups.h"

namespace qv::recording {
namespace {

using qv::testing::group_alive;

using library::ItemStatus;

// Empty lines are passed over, so a file ending in "#EXT-X-ENDLIST\n\n" still gives the marker. A
// missing or empty file gives an empty string.
std::string last_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// The niceness of a running process, from /proc.
int niceness_of(pid_t pid) {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
}

// The kernel separates the arguments in cmdline with NUL bytes. Turning them into blanks lets find
// and the failure messages see the whole line instead of stopping at the program name. A process
// that is gone gives an empty text.
std::string command_line_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text;
}

class LiveRecordingTest : public RecordingTest {
  protected:
    void SetUp() override {
        install_tools();
        // Low is set so that the niceness check in the first test can tell something: if
        // recordings followed the download priority, their children would differ from the test
        // process.
        ASSERT_TRUE(settings::update_app_config(
            [](settings::AppConfig& config) { config.performance.download = settings::JobPriority::Low; }));
    }
    // Belongs to the fixture, while the live source is a local of the test body, so the source is
    // destroyed before the folder it writes to.
    qv::testing::TempDir stream_folder;
};

TEST_F(LiveRecordingTest, AStopAfterThirtySecondsCompletesTheRecording) {
    qv::testing::LiveSource live(stream_folder.path());
    ASSERT_TRUE(live.wait_for_segments(2));

    // Read before start, so the elapsed time below covers the whole span in which progress events
    // can appear.
    const auto started_at = std::chrono::steady_clock::now();
    auto started = start(live.url(), "T");
    ASSERT_TRUE(started) << started.error_text();
    const std::string id = started->get<std::string>();
    auto created = item(id);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->type, library::ItemType::Recording);
    EXPECT_EQ(created->status, ItemStatus::Processing);
    EXPECT_EQ(created->file_name, "T/live/playlist.m3u8");
    EXPECT_EQ(created->source_url, live.url());

    // Both children run at the app's own priority, whatever the download priority says.
    ASSERT_TRUE(wait_until([&] { return pids(id).size() == 2; }));
    // Kept until the end of the test, where the same groups are checked to be gone.
    const std::vector<pid_t> groups = pids(id);
    for (pid_t pid : groups)
        EXPECT_EQ(niceness_of(pid), getpriority(PRIO_PROCESS, 0)) << command_line_of(pid);
    {
        // The map belongs to the running activity and is read under its mutex; the inner block
        // releases the lock before the long waits below. value_or returns a temporary, which the
        // reference keeps alive to the end of the block.
        std::lock_guard lock(activity().details_mutex);
        const auto& command = activity().running_details.at(id).command.value_or("");
        EXPECT_TRUE(command.starts_with("yt-dlp:\n")) << command;
        EXPECT_NE(command.find("\n\nffmpeg:\n"), std::string::npos) << command;
    }

    EXPECT_TRUE(wait_until([&] { return item(id)->thumbnail_file == "T/T.jpg"; }, std::chrono::seconds(10)));
    // These 28 s come on top of the waits above, which puts the stop near the thirty seconds of
    // the test's name.
    std::this_thread::sleep_for(std::chrono::seconds(30) - std::chrono::seconds(2));
    auto progress = events_named("library://recording-progress");
    // About one a second: the thumbnail wait makes the run longer than 28 s, so bound by what really elapsed.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_at);
    EXPECT_GE(progress.size(), 20u);
    // The cast drops the fraction: 31.7 s counts as 31 and allows 33 events, that is one at zero,
    // one for each of 31 seconds and one to spare.
    EXPECT_LE(progress.size(), static_cast<std::size_t>(elapsed.count()) + 2);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (Json{{"id", id}, {"elapsedSeconds", 0.0}}));
    EXPECT_GT(progress.back().at("elapsedSeconds").get<double>(), 15.0);

    auto stopped = stop(id);
    ASSERT_TRUE(stopped) << stopped.error_text();
    // The answer to a stop is JSON null and says nothing of the outcome, so the test waits for the
    // end and reads the item again.
    EXPECT_EQ(*stopped, Json(nullptr));
    ASSERT_TRUE(wait_for_end(id));
    auto done = item(id);
    EXPECT_EQ(done->status, ItemStatus::Complete);
    const fs::path playlist = content() / "T" / "live" / "playlist.m3u8";
    // Without this marker a player takes the playlist for a stream still growing, so it has to be
    // there before ffprobe is asked for a total duration.
    EXPECT_EQ(last_line(playlist), "#EXT-X-ENDLIST");
    const Json probe = qv::testing::ffprobe_report(playlist);
    const auto duration = parse_decimal(probe.at("format").at("duration").get<std::string>());
    ASSERT_TRUE(duration);
    const double seconds = *duration;
    // Thirty seconds, give or take six: recording starts some time after the request and the
    // source is delivered in whole segments.
    EXPECT_GE(seconds, 24.0);
    EXPECT_LE(seconds, 36.0);
    EXPECT_EQ(done->width, 1280u);
    EXPECT_EQ(done->height, 720u);
    ASSERT_TRUE(done->duration_seconds);
    // Compared with what ffprobe reads from the file rather than with the clock: a file of 29.4 s
    // allows a stored value from 28.4 to 30.4.
    EXPECT_NEAR(*done->duration_seconds, seconds, 1.0);
    EXPECT_EQ(done->thumbnail_file, "T/T.jpg");

    // The activity is polled separately, since the end of the recording does not promise that its
    // event is closed yet.
    ASSERT_TRUE(wait_until([&] { return activity_event(id)->status != activity::ActivityStatus::Running; }));
    EXPECT_EQ(activity_event(id)->status, activity::ActivityStatus::Success);
    EXPECT_TRUE(activity_event(id)->has_details);
    // No process of either group is left, yt-dlp's own ffmpeg included.
    for (pid_t group : groups)
        EXPECT_TRUE(wait_until([&] { return !group_alive(group); }, std::chrono::seconds(10)));
}

TEST_F(LiveRecordingTest, AStreamThatEndsCompletesByItself) {
    // The source runs dry after eight seconds and the test calls no stop, so completion can only
    // come from the end of the stream. The 40 s limit below leaves room for yt-dlp and ffmpeg to
    // wind down.
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240, .seconds = 8});
    ASSERT_TRUE(live.wait_for_segments(1));
    auto started = start(live.url(), "Fim");
    ASSERT_TRUE(started) << started.error_text();
    const std::string id = started->get<std::string>();
    ASSERT_TRUE(wait_for_end(id, std::chrono::seconds(40)));
    EXPECT_EQ(status(id), ItemStatus::Complete);
    EXPECT_EQ(last_line(content() / "Fim" / "live" / "playlist.m3u8"), "#EXT-X-ENDLIST");
}

TEST_F(LiveRecordingTest, AStopWithinASecondCancelsAndKeepsTheItemFolder) {
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(live.wait_for_segments(1));
    auto started = start(live.url(), "Curta");
    ASSERT_TRUE(started) << started.error_text();
    const std::string id = started->get<std::string>();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(stop(id));
    ASSERT_TRUE(wait_for_end(id));
    EXPECT_EQ(status(id), ItemStatus::Cancelled);
    // Cancelling removes just the "live" subfolder; the item's own folder stays, as the next line
    // checks.
    EXPECT_FALSE(fs::exists(content() / "Curta" / "live"));
    EXPECT_TRUE(fs::is_directory(content() / "Curta"));
    ASSERT_TRUE(wait_until([&] { return activity_event(id)->status != activity::ActivityStatus::Running; }));
    EXPECT_EQ(activity_event(id)->status, activity::ActivityStatus::Cancelled);
}

TEST_F(LiveRecordingTest, KillingFfmpegAloneEndsTheAttempt) {
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(live.wait_for_segments(1));
    auto started = start(live.url(), "Morto");
    ASSERT_TRUE(started) << started.error_text();
    const std::string id = started->get<std::string>();
    // Names count from zero and ffmpeg opens the second segment once the first is finished, so the
    // kill leaves at least one whole segment to keep.
    ASSERT_TRUE(wait_until([&] { return fs::exists(content() / "Morto" / "live" / "seg00001.ts"); }));
    const std::vector<pid_t> groups = pids(id);
    ASSERT_EQ(groups.size(), 2u);
    // yt-dlp can run an ffmpeg of its own, so the segment option is what proves that the second id
    // is the recorder. Killing the other child would test a different ending.
    ASSERT_NE(command_line_of(groups[1]).find("-hls_segment_filename"), std::string::npos);
    // A positive id signals this one process and not its group, so yt-dlp gets no signal from the
    // test.
    ASSERT_EQ(::kill(groups[1], SIGKILL), 0);
    // yt-dlp is not left writing into a pipe nobody reads: the recording ends with what it has.
    ASSERT_TRUE(wait_for_end(id, std::chrono::seconds(15)));
    EXPECT_EQ(status(id), ItemStatus::Complete);
    EXPECT_TRUE(wait_until([&] { return !group_alive(groups[0]); }, std::chrono::seconds(10)));
}

TEST_F(LiveRecordingTest, TwoQuickStopsFinaliseOnce) {
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(live.wait_for_segments(1));
    int sprite_requests = 0;
    // Sprites are asked for when a recording completes, so this count shows how many times the
    // finalising ran through.
    library::neighbour_calls().request_item_sprites = [&](const std::string&) { ++sprite_requests; };
    auto started = start(live.url(), "Duas");
    ASSERT_TRUE(started) << started.error_text();
    const std::string id = started->get<std::string>();
    ASSERT_TRUE(wait_until([&] { return fs::exists(content() / "Duas" / "live" / "seg00000.ts"); }));
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // Starts as an error, so the check on it passes only once the thread has stored the answer of
    // its own stop. It is read after the join.
    Result<Json> second = error("");
    std::thread other([&] { second = stop(id); });
    auto first = stop(id);
    other.join();
    EXPECT_TRUE(first) << first.error_text();
    EXPECT_TRUE(second) << second.error_text();
    ASSERT_TRUE(wait_for_end(id));
    // Gives a second finalising time to show itself; counting at once could miss it.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(status(id), ItemStatus::Complete);
    EXPECT_EQ(sprite_requests, 1);
    // The hook refers to a local of this test and must not outlive it.
    library::neighbour_calls().request_item_sprites = nullptr;
    EXPECT_EQ(stop(id).error_text(), "Gravação " + id + " não está ativa");
}

TEST_F(LiveRecordingTest, AHeightLimitPicksTheSmallerVariant) {
    // The source offers a 360-line variant beside the larger one, so the height stored at the end
    // tells which of them was recorded.
    qv::testing::LiveSource live(stream_folder.path(), {.with_360_variant = true});
    ASSERT_TRUE(live.wait_for_segments(2));
    auto started = start(live.url(), "Baixa", {{"maxHeight", 360}});
    ASSERT_TRUE(started) << started.error_text();
    const std::string id = started->get<std::string>();
    EXPECT_EQ(item(id)->max_height, 360u);
    ASSERT_TRUE(wait_until([&] { return fs::exists(content() / "Baixa" / "live" / "seg00001.ts"); }));
    ASSERT_TRUE(stop(id));
    ASSERT_TRUE(wait_for_end(id));
    EXPECT_EQ(status(id), ItemStatus::Complete);
    EXPECT_EQ(item(id)->height, 360u);
}

}  // namespace
}  // namespace qv::recording
