/*
 * Turns a child's output into text, either bounded or whole. The line reader takes chunks from the
 * pipe and hands out one line per call; push_capped_log_line keeps a line in the head if it fits
 * there and otherwise in a sliding tail, and finish_capped_log joins the two. The uncapped path
 * gathers raw bytes without looking at lines. The two sinks feed the same kinds of store from a
 * running child instead of a pipe.
 */
#include "tools/proc_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/utf8.h"

namespace qv::tools {

LogLineReader::LogLineReader(process::UniqueFd pipe)
    : m_pipe(std::move(pipe)), m_buffer(kLogReadBuffer, '\0') {}

std::optional<std::string> LogLineReader::read_log_line() {
    std::string line;
    bool collected = false;
    while (true) {
        if (m_start < m_end) {
            const char* from = m_buffer.data() + m_start;
            const std::size_t available = m_end - m_start;
            const void* found = std::memchr(from, '\n', available);
            if (found != nullptr) {
                const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - from);
                line.append(from, length);
                // Steps over the line feed too, so further lines of the same chunk are served by
                // later calls without another read.
                m_start += length + 1;
                process::tidy_output_line(line);
                return line;
            }
            // The chunk ends inside a line: keep its beginning and read on, so a line may be
            // longer than the buffer.
            line.append(from, available);
            collected = true;
            m_start = m_end = 0;
        }
        if (m_ended) break;
        ssize_t got;
        do {
            got = ::read(m_pipe.get(), m_buffer.data(), m_buffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            m_ended = true;
            return std::nullopt;
        }
        if (got == 0) {
            m_ended = true;
            break;
        }
        m_start = 0;
        m_end = static_cast<std::size_t>(got);
    }
    // Output may end without a line feed: "a\nb" gives "a", then "b", then nothing. After a final
    // line feed no extra empty line is reported.
    if (!collected || line.empty()) return std::nullopt;
    process::tidy_output_line(line);
    return line;
}

void push_capped_log_line(CappedLog& log, std::string line) {
    // The limit leaves out the line feed added below: an empty head takes a line of 16383 bytes
    // and then holds 16384.
    if (log.head.size() + line.size() <= kCappedLogHeadLimit) {
        log.head += line;
        log.head += '\n';
        return;
    }
    log.tail_bytes += line.size() + 1;
    log.tail.push_back(std::move(line));
    // Whole lines go, oldest first. A single line of 48896 bytes counts as 48897 and is removed as
    // well, which empties the tail.
    while (log.tail_bytes > kCappedLogTailLimit && !log.tail.empty()) {
        log.tail_bytes -= log.tail.front().size() + 1;
        log.tail.pop_front();
        ++log.dropped;
    }
}

std::string finish_capped_log(CappedLog log) {
    if (log.tail.empty()) return std::move(log.head);
    std::string out = std::move(log.head);
    if (log.dropped > 0)
        out += "[\u2026 " + std::to_string(log.dropped) + " linhas do meio do log foram cortadas \u2026]\n";
    bool first = true;
    for (const auto& line : log.tail) {
        if (!first) out += '\n';
        out += line;
        first = false;
    }
    out += '\n';
    return out;
}

std::string collect_process_log(process::UniqueFd pipe) {
    LogLineReader reader(std::move(pipe));
    CappedLog log;
    while (auto line = reader.read_log_line()) push_capped_log_line(log, std::move(*line));
    return finish_capped_log(std::move(log));
}

std::string read_process_output(process::UniqueFd pipe) {
    std::string raw;
    std::string buffer(kLogReadBuffer, '\0');
    while (true) {
        const ssize_t got = ::read(pipe.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        raw.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // Decoded in one go at the end, because a multi-byte character may be split between two reads.
    return utf8_lossy(raw);
}

process::OutputSink capture_into(CappedLog& log) {
    return process::OutputSink::lines(
        [&log](std::string line) { push_capped_log_line(log, std::move(line)); });
}

process::OutputSink capture_all_into(std::string& raw) {
    return process::OutputSink::bytes([&raw](std::string_view chunk) { raw.append(chunk); });
}

}  // namespace qv::tools
