#pragma once
// The WebChannel framing of a listen stream: a decimal length, then that many characters of JSON.
// Chunks arrive cut anywhere (inside a frame, inside a character); the parser keeps only the
// unconsumed rest and never scans a byte twice while it waits for the rest of a frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace qv::youtube_signaler {

// What a session learns from its messages.
struct FrameState {
    std::int64_t aid = 0;       // the last array id received
    std::string refresh_token;  // empty until the service sends one
};

class WebChannelFrameParser {
  public:
    // A frame, or the unread rest, larger than this ends the session.
    static constexpr std::size_t kMaxBufferBytes = std::size_t(4) << 20;

    // Appends a chunk and reads every whole frame in it: the number of pushes it asks for, or an error
    // when a frame or the buffer grows past the limit.
    Result<std::size_t> feed(std::string_view chunk, FrameState& state);

    std::size_t buffered_bytes() const { return m_buffer.size() - m_start; }

  private:
    void consume_to(std::size_t position);
    void reset_count(std::size_t from);

    std::string m_partial;  // the bytes of a character cut at the end of the last chunk
    std::string m_buffer;   // decoded text; what lies before m_start is consumed
    std::size_t m_start = 0;
    std::size_t m_scan = 0;                        // the search for "[" resumes here
    std::size_t m_count_from = std::string::npos;  // the "[" whose frame is being counted
    std::size_t m_count_at = 0;                    // counted up to here
    std::uint64_t m_counted = 0;                   // characters counted so far
};

// One message's effect: a push or none; the state takes the array id and a refresh token.
bool read_signaler_message(const Json& message, FrameState& state);

}  // namespace qv::youtube_signaler
