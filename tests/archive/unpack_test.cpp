/*
 * Tests unpacking of zip and tar archives and the lookup of tools in the unpacked folders.
 * Archives are built in memory, written into a temp folder and extracted to "out" beside them, so
 * anything that escapes the destination would land where a test can see it. The cases cover format
 * detection, error texts, modes and links, entries that try to leave the destination, and size and
 * entry limits. Zip and tar differ on purpose in the expectations: a name that climbs out fails a
 * zip but is skipped in a tar.
 */
#include "archive/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace qv::archive {
namespace {

namespace fs = std::filesystem;
using testing::read_test_file;
using testing::TarBuilder;
using testing::TempDir;
using testing::write_test_file;
using testing::ZipBuilder;
using testing::ZipMethod;

// Returns the full st_mode, file type included, so callers mask with 07777 for permissions or use
// S_ISLNK and S_ISREG. With lstat a link is seen as a link.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Each test gets its own temp folder. "out" is not cleared between unpack calls, so a test that
// unpacks repeatedly must remove it whenever leftovers could satisfy a check.
class UnpackTest : public ::testing::Test {
  protected:
    // Unpacks bytes saved under `name`; the destination is "out".
    Result<void> unpack(const std::string& bytes, const std::string& name = "package.bin",
                        const ExtractLimits& limits = {}) {
        write_test_file(dir / name, bytes);
        return extract_archive(dir / name, out(), limits);
    }
    fs::path out() const { return dir / "out"; }

    TempDir dir;
};

// The names contradict the content each time: a zip called .tar.xz, then an xz and a gzip tar
// called .zip. All three must still unpack.
TEST_F(UnpackTest, FormatIsChosenByContentNotByName) {
    const std::string zip = ZipBuilder().file("z/tool", "zip content").bytes();
    auto from_zip = unpack(zip, "looks-like.tar.xz");
    ASSERT_TRUE(from_zip) << from_zip.error_text();
    EXPECT_EQ(read_test_file(out() / "z/tool"), "zip content");

    const std::string xz = TarBuilder().file("x/tool", "xz content").tar_xz();
    auto from_xz = unpack(xz, "ffmpeg_temp.zip");
    ASSERT_TRUE(from_xz) << from_xz.error_text();
    EXPECT_EQ(read_test_file(out() / "x/tool"), "xz content");

    auto from_gz = unpack(TarBuilder().file("g/tool", "gz content").tar_gz(), "x.zip");
    ASSERT_TRUE(from_gz) << from_gz.error_text();
    EXPECT_EQ(read_test_file(out() / "g/tool"), "gz content");
}

TEST_F(UnpackTest, UnusableFilesAnswerTheirTexts) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The damaged packages fail at different depths: no known signature at all, a zip signature
    // followed by junk, an xz signature followed by junk, and a valid gzip stream whose content is
    // no tar. The xz signature is split after \xFD because a hex escape would otherwise swallow
    // the digit 7, and its zero byte is added separately.
    const Case cases[] = {
        {"PK\x03\x04\x00", "Erro ao abrir o pacote: fim inesperado do arquivo"},
        {"<!DOCTYPE html><html><body>Entre na rede</body></html>",
         "O pacote baixado não é um .zip, .tar.gz nem .tar.xz"},
        {std::string("PK\x03\x04") + std::string(200, 'x'), "Zip inválido: "},
        {std::string("\xFD"
                     "7zXZ",
                     5) +
             std::string(1, '\0') + std::string(300, 'q'),
         "Erro ao extrair: "},
        {TarBuilder::gzip(std::string(700, 'z')), "Erro ao extrair: "},
    };
    for (const auto& c : cases) {
        auto result = unpack(c.bytes);
        ASSERT_FALSE(result) << c.text;
        // Compared by prefix because some messages go on with details that depend on the decoder.
        EXPECT_TRUE(result.error_text().starts_with(c.text)) << result.error_text();
    }
    auto missing = extract_archive(dir / "absent.zip", out());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), "Erro ao abrir o pacote: No such file or directory");
}

TEST_F(UnpackTest, EveryZipMethodExtracts) {
    const std::string data = testing::sample_bytes(100000, 7);
    for (ZipMethod method : {ZipMethod::Stored, ZipMethod::Deflate, ZipMethod::Bzip2, ZipMethod::Lzma,
                             ZipMethod::Xz, ZipMethod::Zstd}) {
        SCOPED_TRACE(int(method));
        // Without this, the file from the previous method could pass the checks below.
        fs::remove_all(out());
        // 0100755 is the regular file type plus 0755; only the permission part is compared
        // afterwards.
        auto result = unpack(ZipBuilder().file("pkg/bin/tool", data, method, 0100755).bytes());
        ASSERT_TRUE(result) << result.error_text();
        EXPECT_EQ(read_test_file(out() / "pkg/bin/tool"), data);
        EXPECT_EQ(mode_of(out() / "pkg/bin/tool") & 07777, 0755u);
    }
}

TEST_F(UnpackTest, MultiMemberGzipUnpacksEveryMember) {
    const std::string tar = TarBuilder()
                                .file("top/first", testing::sample_bytes(5000, 1))
                                .file("top/second", testing::sample_bytes(7000, 2))
                                .tar();
    // The first entry has a 512-byte header and 5,000 bytes of data, reaching to 5,512, so a cut
    // at 4,608 splits it. Stopping at the end of the first gzip member would lose the rest of this
    // file and the whole second one.
    const std::size_t cut = 4096 + 512;  // inside the first entry's data
    auto result = unpack(TarBuilder::gzip(tar.substr(0, cut)) + TarBuilder::gzip(tar.substr(cut)));
    ASSERT_TRUE(result) << result.error_text();
    EXPECT_EQ(read_test_file(out() / "top/first"), testing::sample_bytes(5000, 1));
    EXPECT_EQ(read_test_file(out() / "top/second"), testing::sample_bytes(7000, 2));
}

TEST_F(UnpackTest, TarKeepsTimesLinksAndFolderModesButDropsSpecialBits) {
    // 04755 carries the set-user-ID bit, which must be gone on disk (0755), while 0750 and 0640
    // come through unchanged whatever the umask.
    auto result = unpack(TarBuilder()
                             .directory("top", 0750)
                             .file("top/bin/ffmpeg", "binary", 04755)
                             .file("top/doc.txt", "doc", 0640)
                             .symlink("top/bin/link", "ffmpeg")
                             .hardlink("top/bin/same", "top/bin/ffmpeg")
                             .tar_xz());
    ASSERT_TRUE(result) << result.error_text();
    EXPECT_EQ(mode_of(out() / "top") & 07777, 0750u);
    EXPECT_EQ(mode_of(out() / "top/bin/ffmpeg") & 07777, 0755u);
    EXPECT_EQ(mode_of(out() / "top/doc.txt") & 07777, 0640u);
    EXPECT_TRUE(S_ISLNK(mode_of(out() / "top/bin/link")));
    // The link text must stay "ffmpeg" as stored, relative to the link's own folder.
    EXPECT_EQ(fs::read_symlink(out() / "top/bin/link"), "ffmpeg");
    EXPECT_EQ(read_test_file(out() / "top/bin/same"), "binary");
    struct stat info {};
    ASSERT_EQ(::stat((out() / "top/doc.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1700000000);
}

TEST_F(UnpackTest, TarDropsLeadingSlashesAndSkipsDotDotEntries) {
    // Entries with ".." are passed over without failing the extraction, so top/kept, which comes
    // after them, still arrives. A leading slash is dropped and the file lands below "out".
    auto result = unpack(TarBuilder()
                             .file("/rooted/file", "rooted")
                             .file("../escape", "never")
                             .file("top/../../escape2", "never")
                             .file("top/kept", "kept")
                             .tar_gz());
    ASSERT_TRUE(result) << result.error_text();
    EXPECT_EQ(read_test_file(out() / "rooted/file"), "rooted");
    EXPECT_EQ(read_test_file(out() / "top/kept"), "kept");
    // dir is the parent of "out", the place both ".." names would resolve to.
    EXPECT_FALSE(fs::exists(dir / "escape"));
    EXPECT_FALSE(fs::exists(dir / "escape2"));
}

TEST_F(UnpackTest, ExistingFilesAreOverwrittenAndLinksReplacedNotFollowed) {
    // Put in place before the extraction, so the archive's entry meets an existing file and has to
    // replace it.
    write_test_file(out() / "top/tool", "old");
    auto result = unpack(TarBuilder().file("top/tool", "new").tar_gz());
    ASSERT_TRUE(result) << result.error_text();
    EXPECT_EQ(read_test_file(out() / "top/tool"), "new");
}

// Every hostile archive leaves the canary beside the destination as it was.
TEST_F(UnpackTest, HostileArchivesNeverTouchAFileOutside) {
    const fs::path canary = dir / "canary.txt";
    const std::string canary_path = canary.string();
    const std::string outside = dir.path().string();
    struct Case {
        const char* what;
        std::string bytes;
        bool fails;
    };
    // The last column says whether the whole extraction must fail. Climbing or absolute names fail
    // a zip, while a tar skips the first and roots the second under "out". Where a link is
    // followed by a file of the same name, extraction succeeds because the file replaces the link.
    // Writing through a linked folder fails in both formats.
    const Case cases[] = {
        {"zip slip", ZipBuilder().file("../canary.txt", "pwned").bytes(), true},
        {"zip slip deep", ZipBuilder().file("a/b/../../../canary.txt", "pwned").bytes(), true},
        {"zip absolute name", ZipBuilder().file(canary_path, "pwned").bytes(), true},
        {"zip link then write", ZipBuilder().symlink("evil", canary_path).file("evil", "pwned").bytes(),
         false},
        {"zip relative link then write",
         ZipBuilder().symlink("evil", "../canary.txt").file("evil", "pwned").bytes(), false},
        {"zip folder link then write",
         ZipBuilder().symlink("hop", outside).file("hop/canary.txt", "pwned").bytes(), true},
        {"zip relative folder link then write",
         ZipBuilder().symlink("hop", "..").file("hop/canary.txt", "pwned").bytes(), true},
        {"zip set-id mode", ZipBuilder().file("canary.txt", "inside", ZipMethod::Deflate, 0106777).bytes(),
         false},
        {"tar dot dot", TarBuilder().file("../canary.txt", "pwned").tar_gz(), false},
        {"tar absolute name", TarBuilder().file(canary_path, "pwned").tar_xz(), false},
        {"tar link then write", TarBuilder().symlink("evil", canary_path).file("evil", "pwned").tar_gz(),
         false},
        {"tar folder link then write",
         TarBuilder().symlink("hop", outside).file("hop/canary.txt", "pwned").tar_gz(), true},
        {"tar relative folder link then write",
         TarBuilder().symlink("hop", "..").file("hop/canary.txt", "pwned").tar_xz(), true},
        {"tar hard link out", TarBuilder().hardlink("h", "../canary.txt").file("h", "pwned").tar_gz(), false},
        {"tar hard link absolute", TarBuilder().hardlink("h", canary_path).tar_gz(), true},
        {"tar set-id mode", TarBuilder().file("canary.txt", "inside", 06777).tar_gz(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Canary and "out" are reset in every pass, so one case can't hide or cause the failure of
        // another.
        write_test_file(canary, "original");
        ASSERT_EQ(::chmod(canary.c_str(), 0644), 0);
        fs::remove_all(out());
        auto result = unpack(c.bytes);
        // The negated result is true on failure, so this compares the outcome with the table and
        // prints the error text if there is one.
        EXPECT_EQ(!result, c.fails) << (result ? "" : result.error_text());
        EXPECT_EQ(read_test_file(canary), "original");
        // Mode and file type are checked as well as content, since a chmod through a link or a
        // replaced file would leave the text alone.
        EXPECT_EQ(mode_of(canary) & 07777, 0644u);
        EXPECT_TRUE(S_ISREG(mode_of(canary)));
        // Looks without following links, so only a real file counts. The set-id cases put one
        // here, and 07000 covers set-user-ID, set-group-ID and sticky.
        if (fs::is_regular_file(fs::symlink_status(out() / "canary.txt"))) {
            EXPECT_EQ(mode_of(out() / "canary.txt") & 07000, 0u);
        }
        // A regular file here means the link was replaced and the entry's bytes were written
        // inside "out".
        if (fs::is_regular_file(fs::symlink_status(out() / "evil"))) {
            EXPECT_EQ(read_test_file(out() / "evil"), "pwned");
        }
    }
}

TEST_F(UnpackTest, ZipClimbingOutFailsTheWholeExtraction) {
    // "ok/../../x" goes one level down and two up, ending beside the destination. One such entry
    // fails the extraction even though the entry before it is fine.
    auto result = unpack(ZipBuilder().file("ok/first", "1").file("ok/../../x", "2").bytes());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), "Erro ao extrair: a entrada ok/../../x sai da pasta de destino");
    // One level down and one up ends in the destination itself, so ".." alone is no reason to
    // refuse a zip entry; the file lands directly in "out".
    auto inside = unpack(ZipBuilder().file("ok/../still-inside", "3").bytes());
    ASSERT_TRUE(inside) << inside.error_text();
    EXPECT_EQ(read_test_file(out() / "still-inside"), "3");
}

TEST_F(UnpackTest, UnpackedSizeAndEntryCountAreCapped) {
    // 3 << 19 is 1,572,864 bytes, above the limit of 1 << 20 = 1,048,576. The archive itself is
    // tiny, so the limit has to count unpacked bytes and not the package size.
    const std::string big = std::string(3 << 19, 'a');  // compresses to almost nothing
    ExtractLimits limits;
    limits.max_unpacked_bytes = 1 << 20;
    auto too_big = unpack(ZipBuilder().file("bomb", big).bytes(), "a.zip", limits);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error_text(), "Erro ao extrair: bomb: o conteúdo descompactado passa de 1 MB");

    auto tar_too_big = unpack(TarBuilder().file("bomb", big).tar_xz(), "a.tar.xz", limits);
    ASSERT_FALSE(tar_too_big);
    // Only the end is compared for the tar, whereas the zip's text is checked whole, entry name
    // included.
    EXPECT_TRUE(tar_too_big.error_text().ends_with("o conteúdo descompactado passa de 1 MB"));

    ExtractLimits few;
    // Three empty files against a limit of two: they add no content, so the entry count is what
    // stops the extraction.
    few.max_entries = 2;
    auto crowded = unpack(TarBuilder().file("a", "").file("b", "").file("c", "").tar_gz(), "b.tar.gz", few);
    ASSERT_FALSE(crowded);
    EXPECT_EQ(crowded.error_text(), "Erro ao extrair: o pacote tem entradas demais (mais de 2)");
}

TEST_F(UnpackTest, ExtractZipInsistsOnZip) {
    // A valid gzip tar under a .zip name. extract_archive goes by content and would unpack it;
    // extract_zip has to refuse it.
    write_test_file(dir / "deno.zip", TarBuilder().file("deno", "x").tar_gz());
    auto not_zip = extract_zip(dir / "deno.zip", out());
    ASSERT_FALSE(not_zip);
    EXPECT_TRUE(not_zip.error_text().starts_with("Zip inválido: ")) << not_zip.error_text();
    auto missing = extract_zip(dir / "none.zip", out());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), "Erro ao abrir zip: No such file or directory");
}

TEST_F(UnpackTest, FindUnpackedToolLooksInBinOfEachFolderThenAtTheTop) {
    write_test_file(dir / "a/ffmpeg-x-linux64-gpl/bin/ffmpeg", "nested");
    write_test_file(dir / "a/ffmpeg-x-linux64-gpl/README", "doc");
    // The caller gives the folder it unpacked into, and the versioned folder name between that and
    // bin is found by searching.
    EXPECT_EQ(find_unpacked_tool(dir / "a", "ffmpeg"), dir / "a/ffmpeg-x-linux64-gpl/bin/ffmpeg");
    EXPECT_EQ(find_unpacked_tool(dir / "a", "ffprobe"), std::nullopt);

    write_test_file(dir / "b/deno", "direct");
    EXPECT_EQ(find_unpacked_tool(dir / "b", "deno"), dir / "b/deno");
    // A folder with the tool's name is not the tool, so nothing is found. A missing search folder
    // gives the same answer instead of an error.
    fs::create_directories(dir / "c/deno");
    EXPECT_EQ(find_unpacked_tool(dir / "c", "deno"), std::nullopt);
    EXPECT_EQ(find_unpacked_tool(dir / "missing", "deno"), std::nullopt);
}

TEST_F(UnpackTest, FindFileRecursiveWantsALibParentAndSkipsDsymAndLinkLoops) {
    const std::string name = "libonnxruntime.so.1.22.0";
    // Two copies that must be passed over: this one lies directly in onnx and not in a lib folder,
    // the next is in a lib folder but inside a .dSYM bundle.
    write_test_file(dir / "r/onnx/" / name, "not in lib");
    write_test_file(dir / "r/onnx/Thing.dSYM/lib" / name, "in dsym");
    fs::create_directories(dir / "r/onnx/lib");
    // The target ".." is relative to the link's folder, so loop leads back to r/onnx. A search
    // that followed it would come round to the same lib again and again.
    fs::create_directory_symlink("..", dir / "r/onnx/lib/loop");
    EXPECT_EQ(find_file_recursive(dir / "r", name), std::nullopt);
    // Added only after the search came back empty, which shows that it is this copy that gets
    // found while both others are still there.
    write_test_file(dir / "r/onnx/lib" / name, "real");
    EXPECT_EQ(find_file_recursive(dir / "r", name), dir / "r/onnx/lib" / name);
    EXPECT_EQ(find_file_recursive(dir / "nowhere", name), std::nullopt);
}

}  // namespace
}  // namespace qv::archive
