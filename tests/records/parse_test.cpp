#include <gtest/gtest.h>

#include "records/parse.h"

namespace qv::records {
namespace {

TEST(ParseJson, KeepsNumberKinds) {
    auto parsed = parse_json(R"([1080, 1080.0, 7e2, -3, 18446744073709551615, 18446744073709551616])");
    ASSERT_TRUE(parsed) << parsed.error_text();
    const Json& v = *parsed;
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_TRUE(v[1].is_number_float());
    EXPECT_TRUE(v[2].is_number_float());
    EXPECT_TRUE(v[3].is_number_integer());
    EXPECT_TRUE(v[4].is_number_unsigned());
    EXPECT_TRUE(v[5].is_number_float());
}

TEST(ParseJson, RepeatedKeysLastWinsOrKept) {
    auto last = parse_json(R"({"a": 1, "b": 2, "a": 3})");
    ASSERT_TRUE(last);
    EXPECT_EQ(dump_compact(*last), R"({"a":3,"b":2})");
    auto kept = parse_json(R"({"a": 1, "b": 2, "a": 3})", DuplicateKeys::Keep);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 3u);
    EXPECT_EQ(dump_compact(collapse_duplicate_keys(*kept)), R"({"a":3,"b":2})");

    // Large objects find repeats through an index; the first position is kept.
    std::string big = "{";
    for (int i = 0; i < 100; ++i) big += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    big += "\"k5\": 500}";
    auto many = parse_json(big);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), 100u);
    EXPECT_EQ((*many)["k5"], 500);
    EXPECT_EQ(std::distance(many->begin(), many->find("k5")), 5);
}

TEST(ParseJson, RefusalsNameTheFaultAndItsPlace) {
    struct Case {
        const char* text;
        const char* refusal;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"{\"a\": 1} x", "trailing characters at line 1 column 9"},
        {"{\"a\": 1}\n}", "trailing characters at line 2 column 0"},
        {"{\"a\": }", "expected value at line 1 column 6"},
        {"{\"a\": 1", "EOF while parsing a value at line 1 column 7"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 0"},
        {"[1e999]", "number out of range at line 1 column 5"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_json(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error_text(), c.refusal) << c.text;
    }
    EXPECT_EQ(parse_json(std::string(200, '[')).error_text(), "recursion limit exceeded");
    EXPECT_FALSE(parse_json("\"\xC3\x28\""));  // not UTF-8
    EXPECT_TRUE(parse_json(" \n{\"a\": [true, null, \"\xC3\xA9\"]}\n "));
}

}  // namespace
}  // namespace qv::records
