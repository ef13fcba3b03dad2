/*
 * Checks the rule that decides whether a job has enough disk space: the available bytes must reach
 * 2 GiB plus an optional extra, and a file system whose total reads as 0 passes. The arithmetic is
 * tested on made-up numbers through check_free_space and disk_status_of. The path-based calls then
 * run against real folders and a small tmpfs filled to an exact level, with job_disk_path linking
 * them to the configured content folder.
 */
#include "settings/disk_space.h"

#include <gtest/gtest.h>

#include "settings/app_config.h"
#include "settings_fixture.h"
#include "support/small_tmpfs.h"

namespace qv::settings {
namespace {

TEST(DiskSpace, UnreadablePathsGiveZeroAndNeverBlock) {
    EXPECT_EQ(disk_space("/no/such/folder").total_bytes, 0u);
    // The explicit length of 6 keeps the zero byte and the x after it. A system call would stop at
    // the zero byte and measure /tmp, so a total of 0 shows that the path was not cut short.
    EXPECT_EQ(disk_space(std::string("/tmp\0x", 6)).total_bytes, 0u);
    EXPECT_TRUE(require_free_space("/no/such/folder"));
    EXPECT_TRUE(require_free_space("/no/such/folder", UINT64_MAX));
}

TEST(DiskSpace, SaturatedExtraRefusesWithTheFreeSpaceInDecimalGigabytes) {
    const DiskSpace space = disk_space("/");
    ASSERT_GT(space.total_bytes, 0u);
    // Plain addition would wrap: 2^64 - 2 plus 2^31 gives 2,147,483,646, which a disk with
    // ordinary free space would pass. Saturating keeps the need out of reach.
    auto refused = require_free_space("/", UINT64_MAX - 1);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error_text().starts_with("Sem espaço em disco suficiente (livre: "))
        << refused.error_text();
    EXPECT_TRUE(refused.error_text().ends_with(" GB). Libere espaço excluindo arquivos e tente novamente."));
    EXPECT_NE(refused.error_text().find('.'), std::string::npos);
}

class JobDiskPathTest : public SettingsTest {};

TEST_F(JobDiskPathTest, ContentFolderNeedNotExist) {
    EXPECT_EQ(job_disk_path(), data_root() / "content");
    EXPECT_TRUE(check_job_disk_space());  // the folder is missing: it cannot be examined, so it passes
}

TEST(JobDiskPathWithoutHome, FallsBackToTheWorkingFolder) {
    qv::testing::ScopedEnv no_xdg{"XDG_DATA_HOME", std::nullopt};
    qv::testing::ScopedEnv no_home{"HOME", std::nullopt};
    // With no data root to be had, the current folder is used instead of an error.
    EXPECT_EQ(data_root_or_cwd(), ".");
    EXPECT_EQ(job_disk_path(), ".");
}

TEST(FreeSpaceGuard, TheLimitIsTwoGibibytesPlusTheExtra) {
    constexpr std::uint64_t kMax = UINT64_MAX;
    struct Case {
        std::uint64_t total, available;
        std::optional<std::uint64_t> extra;
        bool passes;
    };
    // The limit itself, 2^31 bytes, passes and one byte less fails. An extra of 1000 moves that
    // edge to 2,147,484,648. In the last two rows the total of 0 decides, whatever the available
    // bytes and the extra are.
    const Case cases[] = {
        {1'000'000'000'000, 2'147'483'648, std::nullopt, true},
        {1'000'000'000'000, 2'147'483'647, std::nullopt, false},
        {1'000'000'000'000, 2'147'484'648, 1000, true},
        {1'000'000'000'000, 2'147'484'647, 1000, false},
        {kMax, kMax - 1, kMax - 5, false},  // the need saturates at 2^64 - 1
        {kMax, kMax, kMax - 5, true},
        {0, 0, std::nullopt, true},  // an unreadable file system never blocks
        {0, 5, kMax, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.available));
        EXPECT_EQ(bool(check_free_space({c.total, c.available}, c.extra)), c.passes);
    }
    // 1.5 GiB is 1,610,612,736 bytes, shown as 1.6 because the message counts in units of 10^9
    // bytes.
    auto refused = check_free_space({1'000'000'000'000, 1'610'612'736});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(),
              "Sem espaço em disco suficiente (livre: 1.6 GB). Libere espaço excluindo arquivos e tente "
              "novamente.");
}

TEST(DiskStatus, LowOnlyBelowTheLimitOfAReadableFileSystem) {
    EXPECT_TRUE(disk_status_of({10'000'000'000, 2'147'483'647}).low);
    EXPECT_FALSE(disk_status_of({10'000'000'000, 2'147'483'648}).low);
    // Five free bytes are far below the limit, but a total of 0 means the reading failed, so no
    // warning is raised.
    EXPECT_FALSE(disk_status_of({0, 5}).low);
    EXPECT_EQ(dump_compact(disk_status_json(disk_status_of({10'000'000'000, 2'147'483'647}))),
              R"({"freeBytes":2147483647,"totalBytes":10000000000,"low":true})");
}

class SmallDiskTest : public SettingsTest {};

TEST_F(SmallDiskTest, AFilledTmpfsIsJudgedByWhatIsReallyAvailable) {
    // The size is the limit plus 8192 bytes, two pages of 4096, which leaves room to fill the disk
    // down to the limit and then one page below it.
    qv::testing::SmallTmpfs disk(2'147'491'840);
    // Where the mount cannot be made, the test is skipped with the reason rather than failed.
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    ASSERT_TRUE(update_app_config([&](AppConfig& c) { c.content_dir_override = disk.path().string(); }));
    ASSERT_EQ(job_disk_path(), disk.path());

    ASSERT_TRUE(disk.leave_available(kFreeSpaceLimit));
    EXPECT_TRUE(check_job_disk_space());
    EXPECT_FALSE(read_disk_status().low);
    EXPECT_EQ(read_disk_status().free_bytes, kFreeSpaceLimit);
    // Exactly the limit is free, so an extra of a single byte is enough to refuse.
    EXPECT_FALSE(require_free_space(disk.path(), 1));

    ASSERT_TRUE(disk.leave_available(kFreeSpaceLimit - 4096));  // one page short
    auto refused = check_job_disk_space();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(),
              "Sem espaço em disco suficiente (livre: 2.1 GB). Libere espaço excluindo arquivos e tente "
              "novamente.");
    EXPECT_TRUE(read_disk_status().low);
    EXPECT_GT(read_disk_status().total_bytes, 0u);
}

TEST(SmallDisk, TheMessageShowsTheFreeDecimalGigabytes) {
    // One page of 4096 bytes more than the level asked for below.
    qv::testing::SmallTmpfs disk(1'610'616'832);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    ASSERT_TRUE(disk.leave_available(1'610'612'736));
    auto refused = require_free_space(disk.path());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(),
              "Sem espaço em disco suficiente (livre: 1.6 GB). Libere espaço excluindo arquivos e tente "
              "novamente.");
}

}  // namespace
}  // namespace qv::settings
