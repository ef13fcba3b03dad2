/*
 * Cuts a byte stream into text lines. Chunks may end anywhere, so the unfinished tail waits in
 * m_partial until a later feed or finish completes it, and a line is decoded only once it is
 * whole.
 */
#include "process/output_lines.h"

#include <cstring>

#include "base/utf8.h"

namespace qv::process {

// Only trailing returns go: "a\rb\r\r" becomes "a\rb".
void tidy_output_line(std::string& line) {
    make_utf8_lossy(line);
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == '\r') --end;
    line.resize(end);
}

// Feeding "ab" and then "c\nd" reports "abc" and keeps "d". A character split between two chunks
// is rejoined before decoding.
void LineSplitter::feed(std::string_view bytes, const LineHandler& on_line) {
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        if (found == nullptr) {
            m_partial.append(bytes);
            return;
        }
        const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        std::string line;
        if (m_partial.empty()) {
            line.assign(bytes.data(), length);
        } else {
            line = std::move(m_partial);
            line.append(bytes.data(), length);
            // A moved-from string has unspecified content, so it is replaced by an empty one.
            m_partial = std::string();
        }
        bytes.remove_prefix(length + 1);
        tidy_output_line(line);
        on_line(std::move(line));
    }
}

void LineSplitter::finish(const LineHandler& on_line) {
    if (m_partial.empty()) return;
    std::string line = std::move(m_partial);
    m_partial = std::string();
    tidy_output_line(line);
    on_line(std::move(line));
}

}  // namespace qv::process
