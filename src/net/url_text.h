#pragma once
// Texts that go into addresses and the words that describe HTTP answers.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::net {

// Every byte but ASCII letters, digits, '-', '.', '_' and '~' becomes '%' and two upper-case hex digits.
std::string percent_encode(std::string_view text);

// The same, but a '%' already followed by two hex digits stays as it is, so a value that arrives
// encoded is not encoded twice.
std::string percent_encode_keeping_escapes(std::string_view text);

// application/x-www-form-urlencoded as browsers write it: "name=value" pairs joined by "&", blanks as
// "+", everything but letters, digits, "*", "-", "." and "_" percent-encoded.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

// "404 Not Found": the status code and its standard reason phrase (the code alone when it has none).
std::string status_with_reason(long status);

}  // namespace qv::net
