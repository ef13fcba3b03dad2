/*
 * Checks white space and control character detection and lowercasing on UTF-8 text, including
 * malformed bytes.
 */
#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(UnicodeText, FindsWhiteSpaceAndControlCharactersAnywhere) {
    for (std::string_view text :
         {"a b", "a\tb", "\n", "a\u00A0", "\u2003x", "x\u3000", "a\x01", "\x7f", "a\u0085b", "a\u009Fb"})
        EXPECT_TRUE(has_white_space_or_control(text)) << text;
    // U+200B has no width but is not white space in Unicode, and the stray byte FF is not a
    // control character.
    for (std::string_view text : {"", "canal_1", "ção", "名前", "a\u200Bb", "\xff"})
        EXPECT_FALSE(has_white_space_or_control(text)) << text;
}

TEST(UnicodeText, LowerCasesBeyondAscii) {
    EXPECT_EQ(unicode_lowercase("SomeOne"), "someone");
    EXPECT_EQ(unicode_lowercase("ÉCLAIR ÇÃO"), "éclair ção");
    EXPECT_EQ(unicode_lowercase("ΣΟΦΊΑ"), "σοφία");
    // The malformed byte becomes U+FFFD, three bytes long.
    EXPECT_EQ(unicode_lowercase("A\xff"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qv
