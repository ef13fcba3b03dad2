/*
 * Checks that a disk running low stops the running recordings once per low episode and that every
 * check is reported as an event. A small tmpfs serves as the content folder, so the tests can set
 * the free space exactly. The fixture registers recordings in the library's job map and hands the
 * watch a callback that stops them by id. The first test calls the check by hand, the second lets
 * the periodic loop run in a task.
 */
#include "storage/disk_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/task.h"
#include "settings/app_config.h"
#include "storage_fixture.h"
#include "support/small_tmpfs.h"

namespace qv::storage {
namespace {

using settings::kFreeSpaceLimit;

class DiskWatchTest : public StorageTest {
  protected:
    // The 8192 spare bytes let a test leave exactly the limit free or 4096 bytes less, and make
    // the total size a known figure.
    qv::testing::SmallTmpfs disk{kFreeSpaceLimit + 8192};

    void SetUp() override {
        if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
        ASSERT_TRUE(settings::update_app_config(
            [&](settings::AppConfig& c) { c.content_dir_override = disk.path().string(); }));
    }

    // The returned token is the receiving end of the entry's sender, so a test can still ask
    // whether the stop fired after the entry has left the map.
    std::stop_token start_recording(const std::string& id) {
        auto channel = library::make_stop_channel();
        std::lock_guard lock(library.job_handles_mutex);
        library.job_handles.insert_or_assign(
            id, library::JobHandle{.stop = std::move(channel.sender), .pids = {}});
        return channel.receiver;
    }

    // As the recording module does it: the sender leaves the entry and fires, the finished recording
    // then leaves the map.
    StopRecording stop_recording() {
        return [this](const std::string& id) {
            std::optional<library::StopSender> sender;
            {
                std::lock_guard lock(library.job_handles_mutex);
                auto found = library.job_handles.find(id);
                if (found == library.job_handles.end()) return;
                sender = std::exchange(found->second.stop, std::nullopt);
                library.job_handles.erase(found);
            }
            // Sent after the lock is released, so whatever reacts to the stop can take
            // job_handles_mutex itself.
            if (sender) sender->send();
        };
    }
};

TEST_F(DiskWatchTest, RecordingsAreStoppedOncePerLowEpisode) {
    DiskWatch watch(library, stop_recording());
    auto first = start_recording("rec-1");
    auto second = start_recording("rec-2");
    // Exactly the limit still counts as enough; only less than that is low.
    ASSERT_TRUE(disk.leave_available(kFreeSpaceLimit));
    EXPECT_FALSE(watch.check().low);
    EXPECT_FALSE(first.stop_requested());

    ASSERT_TRUE(disk.leave_available(kFreeSpaceLimit - 4096));
    EXPECT_TRUE(watch.check().low);
    EXPECT_TRUE(first.stop_requested());
    EXPECT_TRUE(second.stop_requested());
    EXPECT_TRUE(library.job_handles.empty());

    auto third = start_recording("rec-3");  // started while the disk stays low
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(watch.check().low);
    EXPECT_FALSE(third.stop_requested());

    // Reaching the limit again ends the episode, so the next drop is a new one and stops rec-3,
    // which the earlier episode had left running.
    ASSERT_TRUE(disk.leave_available(kFreeSpaceLimit));
    EXPECT_FALSE(watch.check().low);
    EXPECT_FALSE(third.stop_requested());
    ASSERT_TRUE(disk.leave_available(kFreeSpaceLimit - 4096));
    EXPECT_TRUE(watch.check().low);
    EXPECT_TRUE(third.stop_requested());

    auto statuses = events_named("disk://status");
    // The nine are 1 check at the limit, 1 low, 5 in the loop, 1 recovered and 1 low again.
    ASSERT_EQ(statuses.size(), 9u);  // every check, changed or not
    EXPECT_EQ(dump_compact(statuses.back().payload),
              R"({"freeBytes":)" + std::to_string(kFreeSpaceLimit - 4096) + R"(,"totalBytes":)" +
                  std::to_string(kFreeSpaceLimit + 8192) + R"(,"low":true})");
    EXPECT_EQ(*call("get_disk_status"), statuses.back().payload);
}

TEST_F(DiskWatchTest, TheTaskChecksAtOnceAndAgainAfterEachPeriod) {
    EXPECT_EQ(kDiskWatchPeriod, std::chrono::seconds(8));
    ASSERT_TRUE(disk.leave_available(kFreeSpaceLimit - 4096));
    auto recording = start_recording("rec");
    runtime::LongTask task([this](std::stop_token stop) {
        watch_disk_space(library, stop_recording(), stop, std::chrono::milliseconds(5));
    });
    // However busy the machine, a few checks come; only the first stops the recording.
    while (events_named("disk://status").size() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto again = start_recording("rec-again");
    // A check may be under way when rec-again is registered, so three more statuses are awaited:
    // at least two whole checks then ran with it in the map.
    const auto seen = events_named("disk://status").size();
    while (events_named("disk://status").size() < seen + 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    task.request_stop();
    task.join();
    EXPECT_TRUE(recording.stop_requested());
    EXPECT_FALSE(again.stop_requested());
    for (const auto& status : events_named("disk://status")) EXPECT_EQ(status.payload.at("low"), true);
}

}  // namespace
}  // namespace qv::storage
