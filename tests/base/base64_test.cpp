// The strict Base64 decoder: RFC 4648 vectors, every byte value, and each way a text can be refused.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/base64.h"
#include "support/base64_text.h"

namespace qv {
namespace {

TEST(Base64Strict, DecodesTheStandardVectors) {
    // The lengths one to six go twice through the endings with two, one and no padding signs. The
    // last row uses the two symbols outside letters and digits: 62, 63, 62, 63 pack into the bytes
    // FB FF BF.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& [text, bytes] : vectors) {
        auto decoded = decode_base64_strict(text);
        ASSERT_TRUE(decoded) << text << ": " << decoded.error_text();
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

TEST(Base64Strict, RoundTripsEveryByteAtEveryLength) {
    // The fixed seed gives the same bytes in each run, so a failing length can be reproduced.
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 70; ++length) {
        std::string bytes(length, '\0');
        for (auto& b : bytes) b = static_cast<char>(random());
        auto decoded = decode_base64_strict(qv::testing::to_base64(bytes));
        ASSERT_TRUE(decoded) << length;
        EXPECT_EQ(*decoded, bytes) << length;
    }
    std::string all;
    // 256 bytes are 85 full groups and one byte over, so this text ends in two padding signs. A
    // refused text becomes "x" and fails the comparison instead of being dereferenced.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(decode_base64_strict(qv::testing::to_base64(all)).value_or("x"), all);
}

TEST(Base64Strict, RefusesEverythingButCanonicalPaddedText) {
    // The length is checked before the symbols: a line break that makes the text 9 long is
    // reported as a length error, while one inside 8 characters is reported by its position,
    // counted from 0. Padding counts only at the very end and at most twice. In "Zh==" the h is
    // 33, binary 100001, and its low four bits belong to no byte, so they must be zero. The data
    // URL is 32 long, passes the length check and fails at its colon.
    const std::pair<const char*, const char*> refused[] = {
        {"Zg", "comprimento 2 não é múltiplo de 4 (preenchimento ausente?)"},
        {"Zm9vYg", "comprimento 6 não é múltiplo de 4 (preenchimento ausente?)"},
        {"Zm9v\nYmFy", "comprimento 9 não é múltiplo de 4 (preenchimento ausente?)"},
        {"Zm9v\r\nYg==", "comprimento 10 não é múltiplo de 4 (preenchimento ausente?)"},
        {" Zm9", "símbolo inválido byte 32 na posição 0"},
        {"Zm9vYmF\n", "símbolo inválido byte 10 na posição 7"},
        {"Zm-v", "símbolo inválido '-' na posição 2"},
        {"Zm_v", "símbolo inválido '_' na posição 2"},
        {"Zg==Zg==", "símbolo inválido '=' na posição 2"},
        {"Z===", "símbolo inválido '=' na posição 1"},
        {"====", "símbolo inválido '=' na posição 0"},
        {"Zh==", "bits excedentes no fim do texto"},
        {"Zm9=", "bits excedentes no fim do texto"},
        {"data:image/png;base64,iVBORw0KGg", "símbolo inválido ':' na posição 4"},
    };
    for (const auto& [text, description] : refused) {
        auto decoded = decode_base64_strict(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error_text(), description) << text;
    }
}

}  // namespace
}  // namespace qv
