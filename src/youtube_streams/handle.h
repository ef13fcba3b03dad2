#pragma once
// A YouTube channel handle from what the user typed: "@name", "name", or a channel address such as
// "https://www.youtube.com/@name/streams?view=2" or ".../channel/<id>".
//
//     parse_youtube_handle(" https://www.youtube.com/@Name/Live ")  // "Name"
//     parse_youtube_handle("///")                                  // none
#include <optional>
#include <string>
#include <string_view>

namespace qv::youtube_streams {

// Pure. The handle may be empty (an input of only at signs); none when nothing is left to look at.
std::optional<std::string> parse_youtube_handle(std::string_view input);

}  // namespace qv::youtube_streams
