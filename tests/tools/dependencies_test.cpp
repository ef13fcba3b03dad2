/*
 * Checks which entries of a tools folder count as installed tools and what the status built from
 * such a folder says. Each test fills temporary folders with one-byte files, links and markers,
 * then calls resolve_tool_in() for a path or an error text, or read_dependency_status_in() for the
 * flags. The folder is passed in, so no data root or environment variable is involved.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "tools/dependencies.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_test_file;

const char* kFfmpegMissing =
    "Dependência 'ffmpeg' não encontrada. Abra Configurações → Sistema para instalar.";

TEST(ToolLookup, OnlyTheToolsFolderCountsNeverTheSearchPath) {
    ASSERT_TRUE(fs::exists("/usr/bin/ffmpeg")) << "the test needs Debian's ffmpeg on the search path";
    TempDir tools;
    // The assertion above shows that ffmpeg exists on the system, so a failure with an empty
    // folder proves that the search path is not consulted.
    auto missing = resolve_tool_in(tools.path(), "ffmpeg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), kFfmpegMissing);

    fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");
    auto found = resolve_tool_in(tools.path(), "ffmpeg");
    ASSERT_TRUE(found);
    // The result is the link inside the folder, not the file it leads to.
    EXPECT_EQ(found.value(), tools / "ffmpeg");
}

TEST(ToolLookup, WhatCountsAsAnInstalledTool) {
    TempDir tools;
    write_test_file(tools / "real-file", "x");
    fs::create_directory(tools / "yt-dlp");                      // a folder
    fs::create_symlink(tools / "gone", tools / "deno");          // a broken link
    fs::create_symlink(tools / "real-file", tools / "ffprobe");  // a link to a regular file
    write_test_file(tools / "ffmpeg", "x");

    struct Case {
        const char* tool;
        bool installed;
    };
    // Links are followed before the type is judged: ffprobe leads to a regular file and counts,
    // while deno leads to a name that was never created and does not.
    for (auto [tool, installed] :
         {Case{"yt-dlp", false}, Case{"deno", false}, Case{"ffprobe", true}, Case{"ffmpeg", true}}) {
        auto resolved = resolve_tool_in(tools.path(), tool);
        EXPECT_EQ(bool(resolved), installed) << tool;
        if (!resolved) {
            // A folder or a broken link gives the same text as a tool that is absent.
            EXPECT_EQ(resolved.error_text(), tool_not_found_text(tool));
        }
    }
    EXPECT_EQ(tool_not_found_text("yt-dlp"),
              "Dependência 'yt-dlp' não encontrada. Abra Configurações → Sistema para instalar.");
}

TEST(DependencyStatus, BuildMarkerAndFlags) {
    struct Case {
        const char* name;
        bool ffmpeg, ffprobe;
        std::optional<std::string> marker;
        bool expect_ffmpeg, expect_pinned;
    };
    // Must equal the build id the code under test expects; when that id changes, this one and the
    // near miss ending in 82 have to change with it.
    const std::string id = "N-121938-g2456a39581";
    // Pinned needs ffmpeg, ffprobe and a marker that equals the id once white space around it is
    // trimmed. So "  id \n" still matches, while a missing ffprobe leaves ffmpeg true and pinned
    // false. A stray 0xff byte after the id also breaks the match.
    const Case cases[] = {
        {"exact marker", true, true, id, true, true},
        {"marker with newline and spaces", true, true, "  " + id + " \n", true, true},
        {"one character changed", true, true, "N-121938-g2456a39582", true, false},
        {"no marker", true, true, std::nullopt, true, false},
        {"ffprobe missing", true, false, id, true, false},
        {"ffmpeg missing", false, true, id, false, false},
        {"marker not UTF-8", true, true, id + "\xff", true, false},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps files of one case out of the next.
        TempDir tools;
        if (c.ffmpeg) write_test_file(tools / "ffmpeg", "x");
        if (c.ffprobe) write_test_file(tools / "ffprobe", "x");
        if (c.marker) write_test_file(tools / "ffmpeg.build", *c.marker);
        const auto status = read_dependency_status_in(tools.path());
        EXPECT_EQ(status.ffmpeg, c.expect_ffmpeg) << c.name;
        EXPECT_EQ(status.ffmpeg_pinned, c.expect_pinned) << c.name;
        EXPECT_FALSE(status.ytdlp) << c.name;
        EXPECT_EQ(status.tools_path, tools.path().string()) << c.name;
    }
}

TEST(DependencyStatus, JsonKeysInOrderAndNoDataRoot) {
    // A failed data root is passed in place of a path and turns into a status with false flags and
    // an empty path; its error text does not appear. Comparing the dump as text also fixes the
    // order of the keys.
    const auto status = read_dependency_status_in(Result<fs::path>(error("HOME não disponível")));
    EXPECT_EQ(dependency_status_json(status).dump(),
              R"({"ytdlp":false,"ffmpeg":false,"deno":false,"toolsPath":"","ffmpegPinned":false,)"
              R"("ffmpegVersion":"2025-11-30"})");
}

TEST(DependencyStatus, ToolsPathWithBytesThatAreNotUtf8) {
    TempDir root;
    // The byte 0xff cannot occur in valid UTF-8, yet Linux accepts it in a file name. The escape
    // ends at the "o", which is no hex digit.
    const fs::path odd = root / "t\xffols";
    fs::create_directory(odd);
    // The bad byte is replaced by U+FFFD, the bytes EF BF BD, so the path can be put into JSON,
    // though it no longer names the folder.
    EXPECT_EQ(read_dependency_status_in(odd).tools_path, (root / "t").string() + "\xEF\xBF\xBD" + "ols");
}

}  // namespace
}  // namespace qv::tools
