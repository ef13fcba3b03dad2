#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uploads/uploaded_file.h"

namespace qv::uploads {
namespace {

TEST(UploadedFile, ExtensionsAreTrimmedStrippedOfDotsAndLowerCased) {
    struct Case {
        std::string given;
        std::string normalized;
    };
    for (const Case& c : {Case{".JPG ", "jpg"}, Case{"..Png", "png"}, Case{" \t.webp\n", "webp"},
                          Case{"Ä.PNG", "Ä.png"}, Case{"...", ""}, Case{"a.B", "a.b"}, Case{"", ""}})
        EXPECT_EQ(normalize_extension(c.given), c.normalized) << c.given;
}

TEST(UploadedFile, OnlyOnePlainNameIsAFileName) {
    for (std::string name : {"a.png", "...", ".hidden", "ä b"}) EXPECT_TRUE(is_plain_file_name(name)) << name;
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3), "/abs"})
        EXPECT_FALSE(is_plain_file_name(name)) << name;
}

}  // namespace
}  // namespace qv::uploads
