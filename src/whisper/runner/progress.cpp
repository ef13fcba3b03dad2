/*
 * Turns program output into percents and a log tail into one line of error text; nothing is kept
 * between calls. Each parser gives none for a line it does not recognise, so
 * parse_whisper_progress can try the segment form first and fall back to "progress =".
 */
#include "whisper/runner/progress.h"

#include <algorithm>
#include <charconv>

#include "base/ascii.h"
#include "base/decimal.h"

namespace qv::whisper {

namespace {

constexpr int kHighestRunningPercent = 99;

// "00:01:02.500" as seconds; none when a piece is not a number.
std::optional<double> clock_seconds(std::string_view text) {
    double fraction = 0;
    const std::size_t point = text.find('.');
    if (point != std::string_view::npos) {
        auto read = parse_decimal("0." + std::string(text.substr(point + 1)));
        if (!read) return std::nullopt;
        fraction = *read;
        text = text.substr(0, point);
    }
    // Each colon multiplies what was read so far by 60: "00:01:02.500" goes 0, 1, 62, and the
    // fraction set aside above makes 62.5.
    double value = 0;
    for (;;) {
        const std::size_t colon = text.find(':');
        auto piece = parse_decimal(trim_ascii(text.substr(0, colon)));
        if (!piece) return std::nullopt;
        value = value * 60 + *piece;
        if (colon == std::string_view::npos) break;
        text = text.substr(colon + 1);
    }
    return value + fraction;
}

std::optional<int> segment_percent(std::string_view line, double duration_seconds) {
    const std::size_t arrow = line.find("-->");
    if (duration_seconds <= 0 || arrow == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(arrow + 3);
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    auto seconds = clock_seconds(trim_ascii(rest.substr(0, close)));
    if (!seconds) return std::nullopt;
    // An end of 4.5 s in a 60 s file is 7.5, cut to 7 below; an end past the duration stays at 99.
    const double percent = std::clamp(*seconds / duration_seconds * 100, 0.0, double(kHighestRunningPercent));
    // std::clamp lets NaN through because its comparisons are false, and converting NaN to int is
    // undefined.
    if (percent != percent) return std::nullopt;  // NaN from a "nan" piece
    return static_cast<int>(percent);
}

std::optional<int> progress_percent(std::string_view line) {
    constexpr std::string_view kMarker = "progress =";
    const std::size_t at = line.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = trim_ascii_start(line.substr(at + kMarker.size()));
    // When the digits reach the end of the line the search gives npos, which min turns into the
    // length.
    const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits == 0) return std::nullopt;
    unsigned value = 0;
    auto [end, failure] = std::from_chars(rest.data(), rest.data() + digits, value);
    // A number too big for unsigned is reported as a failure. So 120 becomes 99, while 256 gives
    // none.
    if (failure != std::errc() || value > 255) return std::nullopt;
    return std::min<int>(static_cast<int>(value), kHighestRunningPercent);
}

}  // namespace

std::optional<int> parse_whisper_progress(std::string_view line, double duration_seconds) {
    if (auto percent = segment_percent(line, duration_seconds)) return percent;
    return progress_percent(line);
}

std::vector<std::string> last_lines(std::string_view text, std::size_t count) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    // Only one final feed is dropped: "a\n\n" still has an empty last line.
    if (text.ends_with('\n')) text.remove_suffix(1);
    while (lines.size() < count) {
        // Walks from the end, so "a\nb\nc\n" with a count of 2 gives "c", "b" without splitting
        // the whole text.
        const std::size_t feed = text.rfind('\n');
        std::string_view line = feed == std::string_view::npos ? text : text.substr(feed + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (feed == std::string_view::npos) break;
        text = text.substr(0, feed);
    }
    return lines;
}

std::string join_with_spaces(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += lines[i];
    }
    return joined;
}

}  // namespace qv::whisper
