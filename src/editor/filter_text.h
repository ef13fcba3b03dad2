#pragma once
// The number formats and the template filler of every ffmpeg filter text the editor writes. All of
// them ignore the process locale (the app runs under locales with a decimal comma).
//
//     fill_template("crop={0}:{1},fade=t=in:st={2}", {integer_text(w), integer_text(h), fixed_text(st, 4)})
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::editor {

// The shortest decimal that reads back to the same value, never with an exponent: 1 gives "1", 0.5
// "0.5", 1e-7 "0.0000001", 1e300 a one and 300 zeros; -0 gives "-0", NaN "NaN", infinities "inf" and
// "-inf".
std::string number_text(double value);

// Plain decimal, "-" before a negative.
std::string integer_text(std::int64_t value);

// Exactly `decimals` digits after the point, rounded from the exact binary value with halfway cases
// to even (as printf's "%.*f"); NaN gives "NaN", infinities "inf" and "-inf".
std::string fixed_text(double value, int decimals);

// Lowercase hexadecimal, zero-padded to at least six digits ("ff0000", "00ff00").
std::string hex6_text(std::uint32_t value);

// A float turned into an integer: truncated toward zero, saturating at the 64-bit limits; NaN gives 0.
std::int64_t saturate_to_integer(double value);

// Rounded half away from zero, then as saturate_to_integer.
std::int64_t round_to_integer(double value);

// The pattern with every "{n}" replaced by the n-th value (from 0). Filter texts hold no braces of
// their own, so anything else is copied as it stands; a value is never scanned again.
std::string fill_template(std::string_view pattern, std::initializer_list<std::string_view> values);

// The filter texts' max and min: a NaN argument gives the other one, so a NaN never wins a bound.
double max_of(double a, double b);
double min_of(double a, double b);
// min(max(value, low), high) where the value is a number; a NaN value stays NaN, and since every
// comparison with NaN is false, the checks that follow treat it as absent.
double clamp_value(double value, double low, double high);

}  // namespace qv::editor
