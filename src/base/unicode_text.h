#pragma once
// Unicode character classes and case for text the user typed (handles, names).
#include <string>
#include <string_view>

namespace qv {

// True when the text holds a character of Unicode's White_Space property or a control character
// (C0, DEL or C1).
bool has_white_space_or_control(std::string_view text);

// Full Unicode lower-casing; invalid sequences are replaced first.
std::string unicode_lowercase(std::string_view text);

}  // namespace qv
