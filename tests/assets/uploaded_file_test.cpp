/*
 * Tests the helpers for uploaded files directly, without any command: they normalise an extension,
 * judge a file name, remove a file and create a folder. The last two also take an error in place
 * of the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "uploads/uploaded_file.h"

namespace qv::uploads {
namespace {

TEST(UploadedFile, ExtensionsAreTrimmedStrippedOfDotsAndLowerCased) {
    struct Case {
        std::string given;
        std::string normalized;
    };
    // Spaces go before the dots, and only leading dots are stripped, so "a.B" keeps its inner one.
    // Lower-casing touches ASCII letters only: "Ä.PNG" becomes "Ä.png".
    for (const Case& c : {Case{".JPG ", "jpg"}, Case{"..Png", "png"}, Case{" \t.webp\n", "webp"},
                          Case{"Ä.PNG", "Ä.png"}, Case{"...", ""}, Case{"a.B", "a.b"}, Case{"", ""}})
        EXPECT_EQ(normalize_extension(c.given), c.normalized) << c.given;
}

TEST(UploadedFile, OnlyOnePlainNameIsAFileName) {
    for (std::string name : {"a.png", "...", ".hidden", "ä b"}) EXPECT_TRUE(is_plain_file_name(name)) << name;
    // The explicit length keeps the zero byte in the string.
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3), "/abs"})
        EXPECT_FALSE(is_plain_file_name(name)) << name;
}

// Only one plain name inside the folder goes: never a file beside it, never what a link points to.
TEST(UploadedFile, RemovalStaysInsideTheFolder) {
    qv::testing::TempDir dir;
    const std::filesystem::path folder = dir / "fonts";
    qv::testing::write_test_file(dir / "fora.ttf", "x");
    qv::testing::write_test_file(folder / "a.ttf", "x");
    std::filesystem::create_symlink(dir / "fora.ttf", folder / "link.ttf");

    // None of these four calls may delete anything.
    remove_uploaded_file(folder, "../fora.ttf");
    remove_uploaded_file(folder, "..");
    remove_uploaded_file(error("sem pasta"), "a.ttf");
    remove_uploaded_file(folder, "nada.ttf");
    EXPECT_TRUE(std::filesystem::exists(dir / "fora.ttf"));
    EXPECT_TRUE(std::filesystem::exists(folder / "a.ttf"));

    remove_uploaded_file(folder, "link.ttf");
    remove_uploaded_file(folder, "a.ttf");
    // The link itself is tested here, because exists() would follow it to its target.
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "link.ttf"));
    EXPECT_FALSE(std::filesystem::exists(folder / "a.ttf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "fora.ttf"));
}

TEST(UploadedFile, AFolderThatCannotBeMadeSaysWhy) {
    qv::testing::TempDir dir;
    qv::testing::write_test_file(dir / "ocupado", "x");
    // A regular file stands where the parent folder should be, so creation has to fail.
    auto made = ensure_upload_folder(dir / "ocupado" / "fonts", "Erro ao criar diretório de fontes: ");
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error_text().starts_with("Erro ao criar diretório de fontes: ")) << made.error_text();
    EXPECT_GT(made.error_text().size(), std::string("Erro ao criar diretório de fontes: ").size());
    // An error passed in comes back as it is, without the prefix.
    EXPECT_EQ(ensure_upload_folder(error("sem raiz"), "x: ").error_text(), "sem raiz");
    auto fresh = ensure_upload_folder(dir / "a" / "b", "x: ");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(std::filesystem::is_directory(*fresh));
}

}  // namespace
}  // namespace qv::uploads
