#pragma once
// Reading a child's output: a line reader over one pipe, a bounded log that keeps the beginning and
// the end of a long output and counts the lines it cut from the middle, and the two collectors.
//
// With the child-process module a runner usually captures into a CappedLog directly:
//     CappedLog log;
//     options.stderr_sink = capture_into(log);
//     run_child(std::move(options));
//     std::string text = finish_capped_log(std::move(log));
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "process/output_lines.h"
#include "process/spawn.h"
#include "process/unique_fd.h"

namespace qv::tools {

constexpr std::size_t kLogReadBuffer = 8192;
constexpr std::size_t kCappedLogHeadLimit = 16383;  // head length plus the line's, at most
constexpr std::size_t kCappedLogTailLimit = 48896;  // one separator counted per line

// Reads one pipe line by line (line feed separated; see process/output_lines.h for the decoding).
class LogLineReader {
  public:
    explicit LogLineReader(process::UniqueFd pipe);
    LogLineReader(LogLineReader&&) = default;
    LogLineReader& operator=(LogLineReader&&) = default;

    // Blocks for input. Nothing means the output ended; a read error ends it the same way and loses
    // the bytes of the unfinished line.
    std::optional<std::string> read_log_line();

  private:
    process::UniqueFd m_pipe;
    std::string m_buffer;  // kLogReadBuffer bytes, allocated once
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    bool m_ended = false;
};

struct CappedLog {
    std::string head;              // each line followed by "\n"
    std::deque<std::string> tail;  // oldest first, without separators
    std::size_t tail_bytes = 0;    // sum of each tail line's length plus one
    std::size_t dropped = 0;       // lines removed from the front of the tail
};

void push_capped_log_line(CappedLog& log, std::string line);
// The head, then "[… {} linhas do meio do log foram cortadas …]" when lines were dropped and the tail
// is not empty, then the tail.
std::string finish_capped_log(CappedLog log);

// Reads the pipe to its end into a CappedLog and answers its text; never fails.
std::string collect_process_log(process::UniqueFd pipe);
// Reads the pipe to its end, uncapped, decoded with invalid bytes replaced; never fails.
std::string read_process_output(process::UniqueFd pipe);

// Sinks for the child-process module that do the same while the child runs. The log or text must
// outlive the child's run.
process::OutputSink capture_into(CappedLog& log);
process::OutputSink capture_all_into(std::string& raw);  // then utf8_lossy (base/utf8.h) it once done

}  // namespace qv::tools
