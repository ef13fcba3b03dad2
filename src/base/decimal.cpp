/*
 * Converts between numbers and text with from_chars and to_chars, which ignore the locale.
 */
#include "base/decimal.h"

#include <charconv>

namespace qv {

// A plus before another sign is left in place, so "+-5" fails instead of reading as -5.
std::optional<double> parse_decimal(std::string_view text) {
    // from_chars takes a leading '-' but not '+'; hexadecimal forms are not read in the general format.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, failure] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Both tests matter: "2.00x" converts without an error code but stops at the "x".
    if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::vector<double>> parse_decimal_fields(std::string_view text, char separator) {
    std::vector<double> fields;
    while (true) {
        const std::size_t at = text.find(separator);
        auto value = parse_decimal(text.substr(0, at));
        if (!value) return std::nullopt;
        fields.push_back(*value);
        // Must precede the removal, since npos + 1 wraps to 0 and the loop would never end.
        if (at == std::string_view::npos) return fields;
        text.remove_prefix(at + 1);
    }
}

std::string fixed_decimals(double value, int places) {
    // Room for a sign, the 309 integer digits of the largest double, a point and 89 decimals.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places);
    if (written.ec != std::errc()) return "0";
    return std::string(text, written.ptr);
}

}  // namespace qv
