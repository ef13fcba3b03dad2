#include "settings/disk_space.h"

#include <gtest/gtest.h>

#include "settings_fixture.h"

namespace qv::settings {
namespace {

TEST(DiskSpace, UnreadablePathsGiveZeroAndNeverBlock) {
    EXPECT_EQ(disk_space("/no/such/folder").total_bytes, 0u);
    EXPECT_EQ(disk_space(std::string("/tmp\0x", 6)).total_bytes, 0u);
    EXPECT_TRUE(require_free_space("/no/such/folder"));
    EXPECT_TRUE(require_free_space("/no/such/folder", UINT64_MAX));
}

TEST(DiskSpace, SaturatedExtraRefusesWithTheFreeSpaceInDecimalGigabytes) {
    const DiskSpace space = disk_space("/");
    ASSERT_GT(space.total_bytes, 0u);
    auto refused = require_free_space("/", UINT64_MAX - 1);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error_text().starts_with("Sem espaço em disco suficiente (livre: ")) << refused.error_text();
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
    EXPECT_EQ(data_root_or_cwd(), ".");
    EXPECT_EQ(job_disk_path(), ".");
}

}  // namespace
}  // namespace qv::settings
