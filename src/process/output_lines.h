#pragma once
// Splitting a child's output into lines: split at line feed, decode as UTF-8 with invalid bytes
// replaced, drop every trailing carriage return. ffmpeg's carriage-return status updates without a
// line feed therefore arrive as one long line.
#include <functional>
#include <string>
#include <string_view>

namespace qv::process {

using LineHandler = std::function<void(std::string line)>;

// Turns the raw bytes of one line (its line feed already removed) into the answered text.
void tidy_output_line(std::string& line);

// Push side: feed chunks as they arrive, then finish once at the end of the output.
class LineSplitter {
  public:
    void feed(std::string_view bytes, const LineHandler& on_line);
    // An unterminated last line is still a line; empty output gives none.
    void finish(const LineHandler& on_line);

  private:
    std::string m_partial;
};

}  // namespace qv::process
