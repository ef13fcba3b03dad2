/*
 * Checks the three URL encoders on fixed pairs, including UTF-8 bytes, empty input and stray
 * percent signs.
 */
#include "net/url_text.h"

#include <gtest/gtest.h>

namespace qv::net {
namespace {

TEST(UrlText, PercentEncoding) {
    const std::pair<const char*, const char*> cases[] = {
        {"a b/c", "a%20b%2Fc"}, {"\xC3\xBC", "%C3%BC"}, {"~-._", "~-._"}, {"", ""}, {"50%", "50%25"}};
    for (const auto& [text, encoded] : cases) EXPECT_EQ(percent_encode(text), encoded) << text;
}

TEST(UrlText, EncodingKeepsExistingEscapes) {
    // A percent sign stays as it is just when two hex digits follow. In "%zz%4" neither does, so
    // both become %25, while %2F passes through unchanged.
    const std::pair<const char*, const char*> cases[] = {{"GSID%2F1", "GSID%2F1"},
                                                         {"a/b c", "a%2Fb%20c"},
                                                         {"100%", "100%25"},
                                                         {"%zz%4", "%25zz%254"},
                                                         {"k&x=1", "k%26x%3D1"}};
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(percent_encode_keeping_escapes(text), encoded) << text;
}

TEST(UrlText, FormEncoding) {
    // Form encoding differs from percent_encode: a space becomes a plus, the tilde is escaped and
    // the asterisk is kept.
    EXPECT_EQ(form_urlencode({{"count", "1"}, {"a b", "[\"x~y\"]*"}}), "count=1&a+b=%5B%22x%7Ey%22%5D*");
    EXPECT_EQ(form_urlencode({}), "");
}

}  // namespace
}  // namespace qv::net
