#pragma once
// Standard base64 (RFC 4648 alphabet, '=' padding).
#include <string>
#include <string_view>

namespace qv {

std::string base64_encode(std::string_view bytes);

}  // namespace qv
