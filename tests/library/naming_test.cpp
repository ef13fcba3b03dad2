// Naming and path rules: folder names from titles, free names, unique titles, time texts, and the
// relative paths that items store.
#include <gtest/gtest.h>

#include "library/item_paths.h"
#include "library/naming.h"
#include "support/temp_dir.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;

// Forbidden characters are dropped, not replaced, and white space at the ends is trimmed: "  a:b?
// " gives "ab". A title with nothing left falls back to "video".
TEST(Naming, SanitizedFolderNames) {
    EXPECT_EQ(sanitize_file_name("  a:b?  "), "ab");
    EXPECT_EQ(sanitize_file_name("\"*/:<>?\\|"), "video");
    EXPECT_EQ(sanitize_file_name("   "), "video");
    // Dots are kept, also at the end, and so is the inner space.
    EXPECT_EQ(sanitize_file_name("v1.0 final..."), "v1.0 final...");
    // Control characters never reach a path: NUL would cut it short where the disk sees it.
    EXPECT_EQ(sanitize_file_name("linha\numa"), "linhauma");
    // The length is given because a plain literal would end at the NUL and test only "a".
    EXPECT_EQ(sanitize_file_name(std::string("a\0b", 3)), "ab");
    EXPECT_EQ(sanitize_file_name(std::string(1, '\0')), "video");
    EXPECT_EQ(sanitize_file_name("tab\tdel\x7f"), "tabdel");
    EXPECT_EQ(sanitize_file_name("\u00a0Vídeo\u3000"), "Vídeo");  // Unicode white space too
}

// The wanted name is answered when free; otherwise a number in brackets is tried from 2 upwards,
// so "Clip" and "Clip (2)" on disk give "Clip (3)".
TEST(Naming, FreeNamesInAFolder) {
    qv::testing::TempDir dir;
    EXPECT_EQ(unique_path_in_dir(dir.path(), "Clip"), "Clip");
    fs::create_directory(dir / "Clip");
    fs::create_directory(dir / "Clip (2)");
    EXPECT_EQ(unique_path_in_dir(dir.path(), "Clip"), "Clip (3)");
    // A plain file occupies a name just as a folder does.
    qv::testing::write_test_file(dir / "Solo", "x");
    EXPECT_EQ(unique_path_in_dir(dir.path(), "Solo"), "Solo (2)");
    // A name the disk cannot tell from the folder itself is taken every time: the search still ends.
    EXPECT_EQ(unique_path_in_dir(dir.path(), std::string(1, '\0')), std::string(1, '\0') + " (100000)");
}

TEST(Naming, UniqueTitles) {
    LibraryItem a;
    a.id = "1";
    a.title = "A";
    std::vector<LibraryItem> items{a};
    EXPECT_EQ(unique_item_title({}, "A"), "A");
    EXPECT_EQ(unique_item_title(items, "A"), "A (2)");
    // Titles are compared by case, so "a" is free beside "A".
    EXPECT_EQ(unique_item_title(items, "a"), "a");
    LibraryItem b = a;
    b.id = "2";
    b.title = "A (2)";
    items.push_back(b);
    // The third argument names the item being retitled. Its own title does not count against it,
    // so item 2 may keep "A (2)".
    EXPECT_EQ(unique_item_title(items, "A (2)", std::string_view("2")), "A (2)");
    EXPECT_EQ(unique_item_title(items, "A"), "A (3)");
    EXPECT_EQ(unique_item_title(items, "A", std::string_view("1")), "A");
}

// The fraction has no digits, or three, six or nine, whichever is the shortest that loses nothing:
// 120'000'000 ns gives ".120".
TEST(Naming, Rfc3339Texts) {
    const time_t second = 1767323045;  // 2026-01-02T03:04:05Z
    struct Case {
        long nanos;
        const char* text;
    };
    const Case cases[] = {
        {0, "2026-01-02T03:04:05+00:00"},
        {120'000'000, "2026-01-02T03:04:05.120+00:00"},
        {123'456'000, "2026-01-02T03:04:05.123456+00:00"},
        {1, "2026-01-02T03:04:05.000000001+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(rfc3339_text(timespec{second, c.nanos}), c.text);
    EXPECT_EQ(rfc3339_text(timespec{0, 0}), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(rfc3339_text(timespec{-1, 0}), "1969-12-31T23:59:59+00:00");
    EXPECT_EQ(rfc3339_text(timespec{253402300800, 0}), std::nullopt);  // year 10000
    // The clock moves, so only the fixed UTC offset can be checked.
    EXPECT_TRUE(now_rfc3339().ends_with("+00:00"));
}

TEST(ItemPaths, PlaylistNames) {
    EXPECT_TRUE(is_m3u8_path("a/live/playlist.m3u8"));
    EXPECT_TRUE(is_m3u8_path("playlist.M3U8"));
    // A leading dot starts a hidden name, not an extension, so a name that is only ".m3u8" is no
    // playlist.
    EXPECT_FALSE(is_m3u8_path(".m3u8"));
    EXPECT_FALSE(is_m3u8_path("m3u8"));
    EXPECT_FALSE(is_m3u8_path("playlist.m3u8.tmp"));
    EXPECT_FALSE(is_m3u8_path(".."));
}

// The folder is reached by going up from the full path once for each piece of the stored name
// after the first: "Clip/live/playlist.m3u8" has three pieces, so two steps up.
TEST(ItemPaths, ItemFolderOfAFile) {
    EXPECT_EQ(item_folder_from_file("/c/Clip/Clip.mp4", "Clip/Clip.mp4"), fs::path("/c/Clip"));
    EXPECT_EQ(item_folder_from_file("/c/Clip/live/playlist.m3u8", "Clip/live/playlist.m3u8"),
              fs::path("/c/Clip"));
    // One piece means no step up: the file itself is the answer.
    EXPECT_EQ(item_folder_from_file("/c/Clip.mp4", "Clip.mp4"), fs::path("/c/Clip.mp4"));
    EXPECT_EQ(item_folder_from_file("/c/x", ""), fs::path("/c/x"));
    // Four pieces ask for three steps, but the root is its own parent, so the walk stays at "/".
    EXPECT_EQ(item_folder_from_file("/a", "x/y/z/w"), fs::path("/"));
    // Backslashes separate too and empty pieces do not count: two pieces, one step up.
    EXPECT_EQ(item_folder_from_file("/c/Clip/Clip.mp4", "\\Clip\\\\Clip.mp4"), fs::path("/c/Clip"));
}

TEST(ItemPaths, StoredNamesStayBelowTheirBase) {
    EXPECT_EQ(first_path_piece("Clip/Clip.mp4"), "Clip");
    EXPECT_EQ(first_path_piece("//Clip\\x"), "Clip");
    EXPECT_EQ(first_path_piece("/"), std::nullopt);

    struct Case {
        const char* rel;
        bool accepted;
    };
    // Only a whole piece of "." or ".." is refused, so "a..b/c" passes, while "Clip\..\x" fails
    // because the backslash splits it.
    const Case cases[] = {
        {"Clip/Clip.mp4", true},
        {"Clip/live/playlist.m3u8", true},
        {"Clip", true},
        {"./Clip/x.mp4", false},
        {"Clip/./x.mp4", false},
        {"a..b/c", true},
        {"", false},
        {"/etc/passwd", false},
        {"../x/y.mp4", false},
        {"Clip/../../x", false},
        {"Clip\\..\\x", false},
        {"..", false},
        {"/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(confined_relative_path(c.rel).has_value(), c.accepted) << c.rel;
    EXPECT_FALSE(confined_relative_path(std::string_view("a\0b", 3)).has_value());
    EXPECT_EQ(confined_join("/base", "Clip/Clip.mp4"), fs::path("/base/Clip/Clip.mp4"));
    EXPECT_EQ(confined_join("/base", "/abs"), std::nullopt);
}

}  // namespace
}  // namespace qv::library
