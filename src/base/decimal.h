#pragma once
// Decimal numbers in texts that tools print ("00:12:34.56", "2.00x"): the whole text must be one
// number, with an optional sign, digits with an optional fraction and exponent, or inf / nan.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::optional<double> parse_decimal(std::string_view text);

// Every field between separators parsed as above ("01:02:03.5" at ':' gives 1, 2, 3.5); none when
// any field fails.
std::optional<std::vector<double>> parse_decimal_fields(std::string_view text, char separator);

// `value` with exactly `places` digits after a point ("5.000"), whatever the process locale says:
// texts for child processes, filter graphs and stores must never get a decimal comma.
std::string fixed_decimals(double value, int places);

}  // namespace qv
