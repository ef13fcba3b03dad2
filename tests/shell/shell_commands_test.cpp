/*
 * Saves bytes through the `save_file_bytes` command and checks what is on disk afterwards: the
 * content, the entries beside it, the treatment of links and the file mode. Each test has a
 * temporary folder of its own, so the entries in it can be counted.
 */
#include "shell/shell_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/command_harness.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

class SaveFileBytesTest : public ::testing::Test {
  protected:
    Result<Json> save(const std::filesystem::path& path, Json bytes) {
        return harness.call("save_file_bytes", {{"path", path.string()}, {"bytes", std::move(bytes)}});
    }
    qv::testing::TempDir dir;
    qv::testing::CommandHarness harness{shell_commands()};
};

TEST_F(SaveFileBytesTest, WritesTheWholeFileAndLeavesNothingBeside) {
    const auto path = dir / "shot.png";
    ASSERT_TRUE(save(path, {137, 80, 78, 71}));
    // 137 is 0x89, and 80, 78, 71 are the letters P, N, G.
    EXPECT_EQ(qv::testing::read_test_file(path), "\x89PNG");
    ASSERT_TRUE(save(path, Json::array()));  // empties it
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // Counts hidden names too, so a temporary file left beside the target would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(SaveFileBytesTest, MissingFolderIsAnIoErrorAndCreatesNothing) {
    auto answer = save(dir / "no" / "such" / "x.bin", {1});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error_text(), "io:write:No such file or directory");
    // The first missing folder is checked, so a partly created path would show.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST_F(SaveFileBytesTest, NeverWritesThroughALinkOrIntoAUsersTmpFile) {
    const auto target = dir / "target.txt";
    qv::testing::write_test_file(target, "keep");
    const auto link = dir / "link.txt";
    std::filesystem::create_symlink(target, link);
    // A file that happens to have the target's name plus `.tmp` belongs to the user and must
    // survive the save.
    qv::testing::write_test_file(dir / "out.bin.tmp", "mine");

    ASSERT_TRUE(save(link, {65}));
    EXPECT_FALSE(std::filesystem::is_symlink(link));  // the link itself was replaced
    EXPECT_EQ(qv::testing::read_test_file(link), "A");
    EXPECT_EQ(qv::testing::read_test_file(target), "keep");

    ASSERT_TRUE(save(dir / "out.bin", {66}));
    EXPECT_EQ(qv::testing::read_test_file(dir / "out.bin.tmp"), "mine");
}

TEST_F(SaveFileBytesTest, ModeFollowsTheUmask) {
    // The umask belongs to the whole process, so it is put back before the first assertion, which
    // could return early. With 022, a new file's usual 0666 becomes 0644.
    const mode_t previous = ::umask(022);
    const auto path = dir / "plain.bin";
    auto answer = save(path, {1});
    ::umask(previous);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}

}  // namespace
}  // namespace qv
