/*
 * Checks the conversions that turn numbers into filter text and the template filler that puts such
 * text in place. Most tests run a table of values through one function and compare exact strings
 * or integers. The awkward inputs are NaN, the infinities, negative zero, halfway values and
 * magnitudes beyond 64 bits. One test switches the process locale and has to put it back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "editor/filter_text.h"

namespace qv::editor {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMaxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinInt = std::numeric_limits<std::int64_t>::min();

TEST(FilterNumbers, PlainNumbersAreTheShortestDecimalWithoutExponent) {
    struct Case {
        double value;
        std::string text;
    };
    // Very large and very small values are written out in full, since no exponent is allowed:
    // 5e-324, the smallest double above zero, needs 323 zeros after the point. Zero keeps its
    // minus sign, but NaN drops it.
    const Case cases[] = {
        {1.0, "1"},
        {0.5, "0.5"},
        {0.0000001, "0.0000001"},
        {-0.0, "-0"},
        {kNaN, "NaN"},
        {-kNaN, "NaN"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.125, "123456789.125"},
        {1e21, "1000000000000000000000"},
        {1e300, "1" + std::string(300, '0')},
        {5e-324, "0." + std::string(323, '0') + "5"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(FilterNumbers, FixedNumbersRoundTheExactBinaryValueHalfToEven) {
    struct Case {
        double value;
        int decimals;
        std::string text;
    };
    // The stored binary value decides, not the decimal in the source: 0.15 lies just below the
    // half and goes down, 1.35 just above and goes up. True ties such as 2.5 and 3.5 go to the
    // even digit, 2 and 4.
    const Case cases[] = {
        {0.125, 2, "0.12"},  // exactly halfway: to even
        {0.375, 2, "0.38"},      {2.5, 0, "2"},         {3.5, 0, "4"},
        {1.25, 1, "1.2"},        {1.35, 1, "1.4"},  // 1.350000000000000088…
        {0.15, 1, "0.1"},                           // 0.149999999999999994…
        {1.15 - 1, 4, "0.1500"}, {0.0005, 4, "0.0005"}, {0.9, 4, "0.9000"},
        {-0.0, 3, "-0.000"},     {-1e-9, 2, "-0.00"},   {4, 5, "4.00000"},
        {kNaN, 4, "NaN"},        {kInf, 3, "inf"},      {-kInf, 3, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.text;
    // 301 digits, the point and four decimals. Just the length is checked, because the exact
    // binary value of 1e300 is not a 1 followed by zeros.
    EXPECT_EQ(fixed_text(1e300, 4).size(), 301u + 5u);
}

TEST(FilterNumbers, RoundingIsHalfAwayFromZeroAndSaturates) {
    struct Case {
        double value;
        std::int64_t rounded;
    };
    // 0.49999999999999994 is the double just below 0.5; adding 0.5 and taking the floor would
    // wrongly give 1. 9223372036854775808.0 is one above the largest integer, where a plain cast
    // is undefined.
    const Case cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.49999999999999994, 0},
        {10.8, 11},
        {-0.4, 0},
        {1e300, kMaxInt},
        {9223372036854775808.0, kMaxInt},
        {-1e300, kMinInt},
        {kInf, kMaxInt},
        {-kInf, kMinInt},
        {kNaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(round_to_integer(c.value), c.rounded) << c.value;
    // Saturating truncates toward zero where rounding would give 3.
    EXPECT_EQ(saturate_to_integer(2.9), 2);
    EXPECT_EQ(saturate_to_integer(-2.9), -2);
    EXPECT_EQ(saturate_to_integer(kNaN), 0);
    EXPECT_EQ(saturate_to_integer(-kInf), kMinInt);
}

TEST(FilterNumbers, IntegersAndHexadecimalColours) {
    EXPECT_EQ(integer_text(0), "0");
    EXPECT_EQ(integer_text(-42), "-42");
    // The smallest integer has no positive counterpart, so negating before printing would
    // overflow.
    EXPECT_EQ(integer_text(kMinInt), "-9223372036854775808");
    EXPECT_EQ(hex6_text(0), "000000");
    EXPECT_EQ(hex6_text(0xff0000), "ff0000");
    EXPECT_EQ(hex6_text(0x00ab0c), "00ab0c");
    // Six digits are a minimum; a larger value keeps its seventh.
    EXPECT_EQ(hex6_text(0x1234567), "1234567");
}

TEST(FilterNumbers, KeepThePointUnderALocaleWithADecimalComma) {
    // Copied into a string, because a later setlocale call may overwrite the text returned here.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8")) GTEST_SKIP() << "pt_BR.UTF-8 is not installed";
    const std::string plain = number_text(0.5);
    const std::string fixed = fixed_text(1.25, 3);
    // Restored before the checks, so later tests in the process keep their locale whatever the
    // outcome.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(plain, "0.5");
    EXPECT_EQ(fixed, "1.250");
}

TEST(FilterTemplates, FillEveryPlaceholderOnceAndLeaveOtherTextAlone) {
    EXPECT_EQ(fill_template("[{0}]split[{0}a][{0}b];{1}", {"L", "x"}), "[L]split[La][Lb];x");
    EXPECT_EQ(fill_template("{0}{1}", {"{1}", "y"}), "{1}y");  // a value is never scanned again
    // An index past the values, a name that is no number and an unclosed brace all stay as
    // written.
    EXPECT_EQ(fill_template("{2}{x}{", {"a"}), "{2}{x}{");
    EXPECT_EQ(fill_template("{10}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}), "ten");
}

// A clamp that kept NaN out would hide a broken value as a valid bound.
TEST(FilterTemplates, MaxAndMinPassOverNaNAndClampKeepsIt) {
    EXPECT_EQ(max_of(kNaN, 0.05), 0.05);
    EXPECT_EQ(min_of(3, kNaN), 3);
    EXPECT_EQ(clamp_value(5, 0, 4), 4);
    EXPECT_EQ(clamp_value(-kInf, 0, 4), 0);
    EXPECT_TRUE(std::isnan(clamp_value(kNaN, 0, 4)));
}

}  // namespace
}  // namespace qv::editor
