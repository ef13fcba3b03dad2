/*
 * Formats numbers as text for ffmpeg filter strings and puts such texts into the numbered slots of
 * a pattern. Both formatters of doubles hand NaN and infinities to one shared helper first, so
 * their digit handling sees only finite values. Rounding to an integer goes through the saturating
 * conversion, which keeps the cast within range. The functions share no state and can be called in
 * any order.
 */
#include "editor/filter_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace qv::editor {

namespace {

std::string not_finite_text(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string number_text(double value) {
    if (!std::isfinite(value)) return not_finite_text(value);
    // The shortest round-trip digits come in scientific form; they are then written out in full, so a
    // large value is its digits followed by zeros rather than the exact binary expansion.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t e_at = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e_at);
    int exponent = 0;
    const std::string_view exponent_text = scientific.substr(e_at + 1);
    // from_chars rejects a leading plus sign, which to_chars writes for exponents from 0 up
    // ("1.25e+03"), so it is stepped over.
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    std::string text;
    if (mantissa.front() == '-') {
        text.push_back('-');
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    // digits d0 d1 d2 … mean d0.d1d2… × 10^exponent
    const int integer_digits = exponent + 1;
    // The exponent places the point: 1e-7 has integer_digits -6, giving "0.", six zeros and "1";
    // 1250 has digits 125 and integer_digits 4, so one zero follows; 12.5 has integer_digits 2 and
    // splits into 12 and 5.
    if (integer_digits <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-integer_digits), '0');
        text += digits;
    } else if (static_cast<std::size_t>(integer_digits) >= digits.size()) {
        text += digits;
        text.append(static_cast<std::size_t>(integer_digits) - digits.size(), '0');
    } else {
        text += digits.substr(0, static_cast<std::size_t>(integer_digits));
        text.push_back('.');
        text += digits.substr(static_cast<std::size_t>(integer_digits));
    }
    return text;
}

std::string integer_text(std::int64_t value) {
    return std::to_string(value);
}

std::string fixed_text(double value, int decimals) {
    if (!std::isfinite(value)) return not_finite_text(value);
    // The longest fixed text is a 309-digit whole part, the point and the decimals.
    std::string text(330 + static_cast<std::size_t>(decimals), '\0');
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(written.ptr - text.data()));
    return text;
}

std::string hex6_text(std::uint32_t value) {
    char buffer[16];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string digits(buffer, written.ptr);
    // Pads but never cuts: 0xff00 becomes "00ff00", while a value above 0xffffff keeps its seven
    // or eight digits.
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return digits;
}

std::int64_t saturate_to_integer(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exact as a double but the largest int64_t is not, hence >= at the top; -2^63 itself
    // fits, hence < at the bottom. The cast is undefined outside that range, so both tests come
    // before it.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    if (value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t round_to_integer(double value) {
    return saturate_to_integer(std::round(value));
}

std::string fill_template(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string text;
    text.reserve(pattern.size() + 16 * values.size());
    std::size_t at = 0;
    while (at < pattern.size()) {
        if (pattern[at] == '{') {
            const std::size_t close = pattern.find('}', at);
            std::size_t index = 0;
            const char* first = pattern.data() + at + 1;
            const char* last = pattern.data() + (close == std::string_view::npos ? at + 1 : close);
            const auto parsed = std::from_chars(first, last, index);
            // The whole text between the braces must be a number that has a value; "{1x}", or
            // "{5}" with two values, stays as written. Without a closing brace the parsed range is
            // empty, so the "{" is copied like any other character.
            if (close != std::string_view::npos && parsed.ec == std::errc{} && parsed.ptr == last &&
                first != last && index < values.size()) {
                text += values.begin()[index];
                at = close + 1;
                continue;
            }
        }
        text.push_back(pattern[at]);
        ++at;
    }
    return text;
}

double max_of(double a, double b) {
    return std::fmax(a, b);
}

double min_of(double a, double b) {
    return std::fmin(a, b);
}

double clamp_value(double value, double low, double high) {
    if (std::isnan(value)) return value;
    return value < low ? low : (value > high ? high : value);
}

}  // namespace qv::editor
