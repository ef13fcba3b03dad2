/*
 * Checks how a new tool file takes the place of an installed one and how the numbered backups are
 * cleaned up, using real files, links and child processes. replace_tool_file moves the current
 * tool aside as ".oldN", puts the new one in place with mode 0755, and remove_old_binaries later
 * deletes those backups. The tests cover a tool that is running, a first install, a source on
 * another file system, and links, which are refused before anything is changed.
 */
#include "tools_install/tool_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "process/spawn.h"
#include "support/temp_dir.h"

namespace qv::tools_install {
namespace {

namespace fs = std::filesystem;
using testing::read_test_file;
using testing::TempDir;
using testing::write_test_file;

// Uses lstat so that a link is reported as a link. EXPECT is needed because ASSERT returns without
// a value and cannot be used in a non-void function; after a failure the zeroed struct gives mode
// 0.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// On Linux this link follows the running file through renames, so it shows where the executable is
// now. The error_code overload gives an empty string instead of throwing when the link cannot be
// read.
std::string exe_of(pid_t pid) {
    std::error_code failed;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", failed).string();
}

TEST(ToolFilesTest, ARunningToolSurvivesItsReplacements) {
    TempDir dir;
    const fs::path tool = dir / "ffmpeg";
    // A copy of sleep stands in for the tool, as it stays running long enough for two
    // replacements.
    fs::copy_file("/bin/sleep", tool);
    process::SpawnOptions options;
    options.program = tool;
    options.args = {"30"};
    auto running = process::start_child(std::move(options));
    ASSERT_TRUE(running) << running.error_text();

    fs::copy_file("/bin/true", dir / "new1");
    ASSERT_TRUE(replace_tool_file(dir / "new1", tool));
    EXPECT_FALSE(fs::exists(dir / "new1"));
    EXPECT_TRUE(fs::exists(dir / "ffmpeg.old0"));
    // The process still runs from the same file under its backup name, which shows that the old
    // tool was renamed and not overwritten.
    EXPECT_EQ(exe_of(running->pid()), (dir / "ffmpeg.old0").string());

    fs::copy_file("/bin/true", dir / "new2");
    ASSERT_TRUE(replace_tool_file(dir / "new2", tool));
    // ".old0" is taken by the running file, so the second backup gets the next number.
    EXPECT_TRUE(fs::exists(dir / "ffmpeg.old1"));

    // Unlinking a running executable removes only its name; the kernel keeps the contents until
    // the process ends.
    remove_old_binaries(dir.path());
    EXPECT_FALSE(fs::exists(dir / "ffmpeg.old0"));
    EXPECT_FALSE(fs::exists(dir / "ffmpeg.old1"));
    EXPECT_TRUE(running->with_live_pid([](pid_t) {}));  // still running from its deleted file

    EXPECT_EQ(mode_of(tool) & 07777, 0755u);
    EXPECT_TRUE(S_ISREG(mode_of(tool)));
    // Starting the replaced tool shows that it can be executed, beyond having the right mode bits.
    process::SpawnOptions fresh;
    fresh.program = tool;
    auto ran = process::run_child(std::move(fresh));
    ASSERT_TRUE(ran) << ran.error_text();
    EXPECT_TRUE(ran->success());

    // Ends the 30-second sleep early; killed_by_us tells this end apart from a normal exit.
    running->kill();
    EXPECT_TRUE(running->wait().killed_by_us);
}

TEST(ToolFilesTest, WithoutAnInstalledToolNoBackupIsMade) {
    TempDir dir;
    write_test_file(dir / "yt-dlp_temp", "new");
    // Starting from 0600 proves that the final 0755 is set by the replacement and not inherited
    // from the source.
    ASSERT_EQ(::chmod((dir / "yt-dlp_temp").c_str(), 0600), 0);
    ASSERT_TRUE(replace_tool_file(dir / "yt-dlp_temp", dir / "yt-dlp"));
    EXPECT_EQ(read_test_file(dir / "yt-dlp"), "new");
    EXPECT_EQ(mode_of(dir / "yt-dlp") & 07777, 0755u);
    // A single entry means that the source name is gone and no ".old0" was made.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ToolFilesTest, AcrossFileSystemsTheContentIsCopied) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    struct stat shm {};
    struct stat tmp {};
    TempDir dir;
    ASSERT_EQ(::stat("/dev/shm", &shm), 0);
    ASSERT_EQ(::stat(dir.path().c_str(), &tmp), 0);
    // On one file system a plain rename would succeed and the copying path would not be exercised,
    // so the test is skipped.
    if (shm.st_dev == tmp.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
    // The process id keeps test runs going on at the same time from sharing a file in /dev/shm.
    const fs::path source = fs::path("/dev/shm") / ("qv-tool-" + std::to_string(::getpid()));
    write_test_file(source, "copied");
    write_test_file(dir / "deno", "old");
    auto replaced = replace_tool_file(source, dir / "deno");
    ASSERT_TRUE(replaced) << replaced.error_text();
    EXPECT_EQ(read_test_file(dir / "deno"), "copied");
    EXPECT_EQ(read_test_file(dir / "deno.old0"), "old");
    EXPECT_TRUE(fs::exists(source));  // the copy leaves the new file where it was
    EXPECT_EQ(mode_of(dir / "deno") & 07777, 0755u);
    EXPECT_FALSE(fs::exists(dir / ".deno.partial"));
    fs::remove(source);
}

TEST(ToolFilesTest, LinksAreNeverInstalledNorMadeExecutable) {
    TempDir dir;
    const fs::path canary = dir / "canary";
    write_test_file(canary, "keep");
    ASSERT_EQ(::chmod(canary.c_str(), 0600), 0);
    fs::create_directories(dir / "tools");
    write_test_file(dir / "tools/ffmpeg", "installed");
    fs::create_symlink(canary, dir / "tools/new");

    auto replaced = replace_tool_file(dir / "tools/new", dir / "tools/ffmpeg");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error_text(), "Erro ao instalar ffmpeg: o arquivo novo não é um arquivo comum");
    EXPECT_EQ(read_test_file(dir / "tools/ffmpeg"), "installed");
    // No backup exists, so the new file was checked before the installed tool was moved aside.
    EXPECT_FALSE(fs::exists(dir / "tools/ffmpeg.old0"));

    auto made = make_executable(dir / "tools/new");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error_text(), "Erro ao tornar executável: não é um arquivo comum");
    EXPECT_EQ(mode_of(canary) & 07777, 0600u);

    // For a missing file the message ends with the system's own error text, unlike the fixed
    // wording used for a link.
    auto missing = make_executable(dir / "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), "Erro ao tornar executável: No such file or directory");
}

TEST(ToolFilesTest, OnlyNumberedBackupsAreRemoved) {
    TempDir dir;
    // A backup name needs ".old" followed by digits up to the end. "ffmpeg.old" has no digits,
    // "x.old1b" ends in a letter, and "a.old2.old3" is kept despite its numbered ending.
    const std::pair<const char*, bool> names[] = {
        {"ffmpeg.old0", true},    {"yt-dlp.old12", true}, {"deno.old999", true}, {"ffmpeg.old", false},
        {"notes.old.txt", false}, {"x.old1b", false},     {"ffmpeg", false},     {"a.old2.old3", false},
    };
    for (const auto& [name, removed] : names) write_test_file(dir / name, "x");
    fs::create_directories(dir / "folder.old4");
    remove_old_binaries(dir.path());
    for (const auto& [name, removed] : names) {
        EXPECT_EQ(!fs::exists(dir / name), removed) << name;
        // The same table checks the name test by itself, so for plain files it must agree with
        // what the cleanup removed.
        EXPECT_EQ(is_old_binary_name(name), removed) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder.old4"));  // deleted as a file only
    remove_old_binaries(dir / "missing");                // never fails
}

}  // namespace
}  // namespace qv::tools_install
