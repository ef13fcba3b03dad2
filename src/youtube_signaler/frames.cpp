/*
 * Turns arbitrarily cut network chunks into whole JSON messages and counts those that should cause
 * a push. Bytes pass from m_partial, which holds back an unfinished character, into m_buffer,
 * where a frame is found by its length text and opening bracket, counted in characters and parsed.
 * A parsed message then updates the caller's FrameState, so the array id and refresh token outlive
 * a single feed. One parser must see the chunks of one stream in order.
 */
#include "youtube_signaler/frames.h"

#include <charconv>

#include "base/utf8.h"

namespace qv::youtube_signaler {

namespace {

// The length comes from the lead byte alone. A byte that cannot lead counts as 1, so a count built
// on this moves forward on every step.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Bytes at the end of `bytes` that begin a character whose rest has not arrived yet.
std::size_t cut_tail(std::string_view bytes) {
    // Characters take at most four bytes, so a cut one leaves at most three. With E2 82 at the
    // end, the first step back passes 82, the second finds E2, which needs three bytes, and 2 are
    // held back.
    const std::size_t look = std::min<std::size_t>(3, bytes.size());
    for (std::size_t back = 1; back <= look; ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
        if (c < 0x80) return 0;
        return sequence_length(c) > back ? back : 0;
    }
    return 0;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Nothing for a blank, non-numeric or overflowing prefix; " 12\n" and "+12" both give 12.
std::optional<std::uint64_t> frame_length(std::string_view prefix) {
    while (!prefix.empty() && is_blank(prefix.front())) prefix.remove_prefix(1);
    while (!prefix.empty() && is_blank(prefix.back())) prefix.remove_suffix(1);
    if (prefix.starts_with("+")) prefix.remove_prefix(1);
    if (prefix.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value);
    if (ec != std::errc() || end != prefix.data() + prefix.size()) return std::nullopt;
    return value;
}

// Walks a path such as "/0/1" and answers null when a step is absent, has the wrong type or is an
// index past the end, so callers can probe messages of unknown shape.
const Json* at_pointer(const Json& value, const char* pointer) {
    const Json* at = &value;
    for (const char* p = pointer; *p == '/';) {
        ++p;
        const char* end = p;
        while (*end != '\0' && *end != '/') ++end;
        const std::string_view token(p, static_cast<std::size_t>(end - p));
        if (at->is_array()) {
            std::size_t index = 0;
            const auto [stop, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
            if (ec != std::errc() || stop != token.data() + token.size() || index >= at->size())
                return nullptr;
            at = &(*at)[index];
        } else if (at->is_object()) {
            auto found = at->find(std::string(token));
            if (found == at->end()) return nullptr;
            at = &*found;
        } else {
            return nullptr;
        }
        p = end;
    }
    return at;
}

}  // namespace

bool read_signaler_message(const Json& message, FrameState& state) {
    if (const Json* id = at_pointer(message, "/0/0"); id != nullptr && id->is_number_integer()) {
        // An unsigned id beyond INT64_MAX cannot be held in aid; it is passed over and the former
        // id stays.
        const bool fits =
            !id->is_number_unsigned() || id->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
        if (fits) {
            state.aid = id->get<std::int64_t>();
            const Json* token = at_pointer(message, "/0/1/0/2/0");
            // An array with id 1 that carries a token delivers credentials, so it asks for no
            // push.
            if (state.aid == 1 && token != nullptr && token->is_string()) {
                state.refresh_token = token->get<std::string>();
                return false;
            }
        }
    }
    // The service's keep-alive notes carry no chat.
    const Json* note = at_pointer(message, "/0/1/0/0/0/1");
    if (note != nullptr && note->is_array() && note->size() >= 2 && (*note)[0].is_null() &&
        (*note)[1].is_null()) {
        const Json* text = at_pointer(*note, "/2/0");
        if (text != nullptr && text->is_string()) return false;
    }
    return true;
}

void WebChannelFrameParser::reset_count(std::size_t from) {
    m_count_from = from;
    m_count_at = from;
    m_counted = 0;
}

void WebChannelFrameParser::consume_to(std::size_t position) {
    m_start = position;
    m_scan = position;
    // Erasing shifts the offsets, so the saved count position is void and the next frame is
    // counted from its own bracket.
    m_count_from = std::string::npos;
    // Dropping the consumed front costs a copy of the rest; doing it only past half keeps it linear.
    if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_scan -= m_start;
        m_start = 0;
    }
}

Result<std::size_t> WebChannelFrameParser::feed(std::string_view chunk, FrameState& state) {
    m_partial.append(chunk);
    const std::size_t held = cut_tail(m_partial);
    const std::string_view whole(m_partial.data(), m_partial.size() - held);
    if (is_valid_utf8(whole))
        m_buffer.append(whole);
    else
        m_buffer += utf8_lossy(whole);
    m_partial.erase(0, m_partial.size() - held);

    std::size_t pushes = 0;
    while (true) {
        if (buffered_bytes() > kMaxBufferBytes) return error("listen: mensagem grande demais");
        const std::size_t bracket = m_buffer.find('[', m_scan);
        if (bracket == std::string::npos) {
            m_scan = m_buffer.size();
            return pushes;
        }
        const std::string_view prefix(m_buffer.data() + m_start, bracket - m_start);
        const auto length = frame_length(prefix);
        if (!length) {
            const bool empty = prefix.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
            if (empty) {
                // A "[" without a length cannot be framed: go on at the next length line, which starts
                // behind a line feed (compact JSON holds none).
                const std::size_t next = m_buffer.find("\n[", bracket + 1);
                if (next == std::string::npos) return pushes;
                std::size_t digits = next;
                // Steps back over the digits in front of the line feed, so that in "]12\n["
                // parsing resumes at "12" and the next frame keeps its length.
                while (digits > bracket + 1 && m_buffer[digits - 1] >= '0' && m_buffer[digits - 1] <= '9')
                    --digits;
                consume_to(digits);
                continue;
            }
            consume_to(bracket);
            return pushes;
        }
        if (*length > kMaxBufferBytes) return error("listen: mensagem grande demais");
        // The same bracket means an earlier feed left this frame incomplete, and the count goes on
        // where it stopped.
        if (m_count_from != bracket) reset_count(bracket);
        // Lengths are in characters, not bytes: ["é"] has length 5 but takes 6 bytes.
        while (m_counted < *length && m_count_at < m_buffer.size()) {
            m_count_at += sequence_length(static_cast<unsigned char>(m_buffer[m_count_at]));
            ++m_counted;
        }
        if (m_counted < *length) {
            m_scan = bracket;
            if (buffered_bytes() > kMaxBufferBytes) return error("listen: mensagem grande demais");
            return pushes;
        }
        const std::size_t end = m_count_at;
        Json message = Json::parse(std::string_view(m_buffer).substr(bracket, end - bracket), nullptr, false);
        consume_to(end);
        // The frame is already consumed, so one with malformed JSON is skipped and reading goes on
        // behind it.
        if (message.is_discarded()) continue;
        if (read_signaler_message(message, state)) ++pushes;
    }
}

}  // namespace qv::youtube_signaler
