#pragma once
// Text from outside (child output, file names) is turned into valid UTF-8 before it reaches JSON.
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

// Each invalid sequence becomes U+FFFD, one replacement per maximal invalid subpart.
std::string utf8_lossy(std::string_view bytes);

// Same as above, in place; cheap when the text is already valid.
void make_utf8_lossy(std::string& text);

bool is_valid_utf8(std::string_view bytes);

// A path's bytes as text, invalid bytes replaced.
std::string path_text_lossy(const std::filesystem::path& path);

// The text without the characters of Unicode's White_Space property at either end.
std::string trim_white_space(std::string_view text);

// The longest prefix of at most `max_bytes` bytes that does not cut a character in two.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace qv
