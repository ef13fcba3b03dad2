/*
 * Feeds literal texts to parse_json and checks what comes back: a Json tree, or a refusal whose
 * wording and position are compared. Results convert to bool, and the trees are dereferenced only
 * once success has been asserted. Accepted documents are also compared with nlohmann's own reading
 * through expect_same_tree, and refused ones are given to Json::accept too, so both parsers must
 * agree on them. The nesting limit is checked on parse_json alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "records/parse.h"

namespace qv::records {
namespace {

// The spelling decides the kind, not the value: 1080.0 and 7e2 are whole but stay floats.
// 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value; one more no longer fits and
// becomes a double.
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
    // The later value 3 takes the place of the first "a", so "a" still comes before "b". With Keep
    // all three entries stay in the tree until collapse_duplicate_keys applies the same rule.
    EXPECT_EQ(dump_compact(*last), R"({"a":3,"b":2})");
    auto kept = parse_json(R"({"a": 1, "b": 2, "a": 3})", DuplicateKeys::Keep);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 3u);
    EXPECT_EQ(dump_compact(collapse_duplicate_keys(*kept)), R"({"a":3,"b":2})");

    // Large objects find repeats through an index; the first position is kept.
    std::string big = "{";
    for (int i = 0; i < 100; ++i) big += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    // The loop leaves a trailing comma, which this closing entry needs. It repeats k5, so 101
    // entries must end as 100 keys, with 500 at index 5 and not at the end.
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
    // Lines count from 1 and columns from 0: in {"a": } the stray brace is character 6. Input that
    // ends early is placed at its length, and a number out of range at its last digit, index 5 in
    // [1e999]. A byte order mark is not skipped.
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
    // The depth refusal carries no position, and it comes before the missing closing brackets are
    // noticed.
    EXPECT_EQ(parse_json(std::string(200, '[')).error_text(), "recursion limit exceeded");
    EXPECT_FALSE(parse_json("\"\xC3\x28\""));  // not UTF-8
    EXPECT_TRUE(parse_json(" \n{\"a\": [true, null, \"\xC3\xA9\"]}\n "));
}

// Equal values of the same kinds, all the way down (an unsigned 5 and a signed 5 compare equal in Json).
void expect_same_tree(const Json& a, const Json& b, const std::string& where) {
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.is_object()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        auto left = a.items().begin();
        auto right = b.items().begin();
        // Both sides are walked in step, so key order counts too. Only left is tested against its
        // end, which the equal sizes asserted above make enough.
        for (; left != a.items().end(); ++left, ++right) {
            EXPECT_EQ(left.key(), right.key()) << where;
            expect_same_tree(left.value(), right.value(), where + "." + left.key());
        }
    } else if (a.is_array()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (std::size_t i = 0; i < a.size(); ++i)
            expect_same_tree(a[i], b[i], where + "[" + std::to_string(i) + "]");
    } else if (a.is_number_float()) {
        // -0.0 == 0.0 holds, so a lost sign shows only here.
        EXPECT_EQ(std::signbit(a.get<double>()), std::signbit(b.get<double>())) << where;
        EXPECT_EQ(a.get<double>(), b.get<double>()) << where;
    } else {
        EXPECT_EQ(a, b) << where;
    }
}

// The fast parser reads every document as the reference reading (nlohmann's own) does.
TEST(ParseJson, ReadsDocumentsAsTheReferenceReaderDoes) {
    const std::vector<std::string> documents = {
        R"([0, 1, -1, 9223372036854775807, 9223372036854775808, -9223372036854775808, 18446744073709551615])",
        R"([-0.0, 0.0, 1.5, -2.25e-3, 1E2, 1e-400, 4.9e-324, 1.7976931348623157e308, 0.1, 123456789.123456789])",
        R"([18446744073709551616, -9223372036854775809, 1e19])",
        R"({"é": "\u00e9\ud83d\ude00", "t": "\t\n\"\\\/", "z": "\u0000", "b": [true, false, null]})",
        R"({"a": {"b": {"c": [[], {}, [{}]]}}, "": ""})",
        " \t\r\n[ 1 , 2 ]\n ",
        "\"\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\"",
        std::string("[1]\0[", 5),  // the reference reader ends its input at a NUL byte
    };
    for (const auto& text : documents) {
        auto parsed = parse_json(text);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error_text();
        expect_same_tree(*parsed, Json::parse(text), text);
    }
}

// What either parser could take differently is refused, with the reference refusal.
TEST(ParseJson, RefusesWhatTheReferenceReaderRefuses) {
    const std::vector<std::string> documents = {
        R"(["\udc00"])", R"(["\ud800"])", R"(["\ud800x"])", "[\"a\x01\"]", "\"\xED\xA0\x80\"",
        "\"\xC0\xAF\"",  "\"\xFF\"",      "[1e400]",        "[-1e400]",    "[01]",
        "[1.]",          "[.5]",          "[+1]",           "[1,]",        "{\"a\":1,}",
        "[NaN]",         "/* */[]",       "[1] [2]",        "{1:2}",       "[\"a\"",
        "\"\\x\"",
    };
    for (const auto& text : documents) {
        EXPECT_FALSE(parse_json(text)) << text;
        EXPECT_FALSE(Json::accept(text)) << text;
    }
    // 128 levels are still accepted; the 129th is refused even though its brackets balance.
    const std::string deepest = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(parse_json(deepest));
    EXPECT_EQ(parse_json(std::string(129, '[') + std::string(129, ']')).error_text(),
              "recursion limit exceeded");
    EXPECT_EQ(parse_json(R"(["\udc00"])").error_text().substr(0, 14), "invalid string");
}

}  // namespace
}  // namespace qv::records
