#pragma once
// Texts that go into addresses and the words that describe HTTP answers.
#include <string>
#include <string_view>

namespace qv::net {

// Every byte but ASCII letters, digits, '-', '.', '_' and '~' becomes '%' and two upper-case hex digits.
std::string percent_encode(std::string_view text);

// "404 Not Found": the status code and its standard reason phrase (the code alone when it has none).
std::string status_with_reason(long status);

}  // namespace qv::net
