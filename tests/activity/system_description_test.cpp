/*
 * Checks the one-line descriptions of operating system, graphics and yt-dlp against a temp folder
 * acting as the file system root. Small shell scripts written there play the external programs, so
 * results don't depend on the host's hardware or tools.
 */
#include "activity/system_description.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qv::activity {
namespace {

// The execute bit is set after writing because the functions under test run the returned path as a
// program.
std::filesystem::path script(const testing::TempDir& dir, const char* name, const std::string& body) {
    const auto path = dir / name;
    testing::write_test_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(SystemDescription, OperatingSystemLine) {
    testing::TempDir dir;
    const auto root = dir.path();
    EXPECT_EQ(operating_system_line(root), "linux");
    testing::write_test_file(root / "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    testing::write_test_file(root / "usr/lib/os-release", "PRETTY_NAME=\"Other\"\n");
    // This file has no PRETTY_NAME, yet the line falls back to "Linux" rather than the "Other" in
    // usr/lib, so the etc file wins once it exists.
    testing::write_test_file(root / "etc/os-release", "NAME=Debian\n");
    EXPECT_EQ(operating_system_line(root), "Linux, kernel 6.1.0-18-amd64");
    testing::write_test_file(root / "etc/os-release",
                             "NAME=x\n  PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"  \n");
    EXPECT_EQ(operating_system_line(root), "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64");
}

TEST(SystemDescription, GraphicsLine) {
    testing::TempDir dir;
    const auto smi = script(dir, "nvidia-smi", "echo 'NVIDIA GeForce RTX 3060, 550.54.14'\n");
    EXPECT_EQ(graphics_line(smi, dir / "none"), "NVIDIA GeForce RTX 3060, driver 550.54.14");

    const auto drm = dir / "sys/class/drm";
    testing::write_test_file(drm / "renderD128/device/vendor", "0x8086\n");
    testing::write_test_file(drm / "renderD128/device/device", "0x46a6\n");
    std::filesystem::create_directories(dir / "drivers/i915");
    std::filesystem::create_symlink(dir / "drivers/i915", drm / "renderD128/device/driver");
    testing::write_test_file(drm / "renderD129/device/vendor", "0x10DE\n");
    testing::write_test_file(drm / "renderD129/device/device", "0x25a2\n");
    // Same ids as renderD129 but in other letter case and without newlines; the two collapse into
    // one NVIDIA entry. Neither has a driver link, so only the ids are shown.
    testing::write_test_file(drm / "renderD130/device/vendor", "0x10de");
    testing::write_test_file(drm / "renderD130/device/device", "0x25A2");
    testing::write_test_file(drm / "card0/device/vendor", "0x1002");
    // A non-zero exit sends graphics_line to the sys/class/drm files under its second argument.
    const auto failing = script(dir, "failing-smi", "exit 9\n");
    EXPECT_EQ(graphics_line(failing, dir.path()), "Intel (i915, 8086:46a6) + NVIDIA (10de:25a2)");
    EXPECT_EQ(graphics_line(dir / "missing", dir / "none"), std::nullopt);
}

TEST(SystemDescription, YtdlpFirstLine) {
    testing::TempDir dir;
    // The shell's printf expands the \n, giving two lines; the first is returned with its spaces
    // trimmed.
    EXPECT_EQ(ytdlp_version(script(dir, "yt-dlp", "printf ' 2025.01.15 \\nmore\\n'\n")), "2025.01.15");
    EXPECT_EQ(ytdlp_version(script(dir, "bad", "echo 1; exit 1\n")), std::nullopt);
}

}  // namespace
}  // namespace qv::activity
