#pragma once
// Reading whisper-cli's output: percents from its segment and "progress =" lines, and the last lines of
// an error log.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::whisper {

// A segment line "[00:00:01.000 --> 00:00:04.500]  text" gives its end time over `duration_seconds`
// (only when that is above 0); otherwise "progress = N" gives N. Both are capped at 99: the program
// prints more than 100 at times, and only the finished run is 100.
std::optional<int> parse_whisper_progress(std::string_view line, double duration_seconds);

// The last `count` lines, the last one first. Lines end at "\n" and lose a trailing "\r"; the empty
// rest after a final "\n" is no line.
std::vector<std::string> last_lines(std::string_view text, std::size_t count);

// The lines with one space between each two.
std::string join_with_spaces(const std::vector<std::string>& lines);

}  // namespace qv::whisper
