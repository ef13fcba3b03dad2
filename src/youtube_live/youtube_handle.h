#pragma once
// The channel handle that user input names ("@name", "name", a channel address with or without a tab
// such as "/live" or "/videos"). Pure.
#include <optional>
#include <string>
#include <string_view>

namespace qv::youtube_live {

// Nothing for input that is blank or only slashes; the handle may be empty for "@".
std::optional<std::string> parse_youtube_handle(std::string_view input);

}  // namespace qv::youtube_live
