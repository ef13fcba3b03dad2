#pragma once
// Files the interface sends inside a command's arguments travel as Base64 text.
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv {

// Standard alphabet ("+", "/"), "=" padding required, no spare bits set, nothing else (no white space,
// no line breaks, no "data:" prefix). The error is a short Portuguese description of the first fault.
Result<std::string> decode_base64_strict(std::string_view text);

// Standard alphabet with "=" padding.
std::string base64_encode(std::string_view bytes);

}  // namespace qv
