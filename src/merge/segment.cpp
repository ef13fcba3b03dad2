/*
 * Turns stored merge data into values the merge can compute with: transition kinds into ffmpeg's
 * xfade names, cut-point texts into seconds, and JSON into segments and an output size. A time
 * text is trimmed, tried as one plain number and then split at colons, with each part going
 * through the same number reader. The JSON readers report failure through Result, while the time
 * reader gives an empty optional.
 */
#include "merge/segment.h"

#include <array>
#include <charconv>
#include <cmath>

namespace qv::merge {

// The kind's numeric value is the index, so the table must keep the enum's order and length:
// WipeLeft is 4 and gives "wipeleft".
std::string_view xfade_transition_name(SceneTransitionKind kind) {
    static constexpr std::array<std::string_view, 12> names = {
        "fade",      "fadeblack",  "fadewhite",  "dissolve", "wipeleft", "wiperight",
        "slideleft", "slideright", "circleopen", "zoomin",   "pixelize", "smoothleft",
    };
    return names[static_cast<std::size_t>(kind)];
}

namespace {

// A whole text as a decimal number ("+2", ".5" and "1e3" included). Infinities, NaN and numbers
// too large for a double are refused: a cut point must be a real position.
std::optional<double> decimal_number(std::string_view text) {
    // std::from_chars takes no leading plus, so it is dropped here; the minus check then keeps
    // "+-2" from passing as -2.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<double> parse_timecode_seconds(std::string_view text) {
    text = trim_blanks(text);
    if (text.empty()) return std::nullopt;
    if (auto seconds = decimal_number(text)) return seconds;

    std::array<double, 3> parts{};
    std::size_t count = 0;
    while (true) {
        auto colon = text.find(':');
        // A fourth part is refused before it is written, so "1:2:3:4" gives nothing and the array
        // is never overrun.
        if (count == parts.size()) return std::nullopt;
        auto part = decimal_number(text.substr(0, colon));
        if (!part) return std::nullopt;
        parts[count++] = *part;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    if (count == 3) return parts[0] * 3600 + parts[1] * 60 + parts[2];
    if (count == 2) return parts[0] * 60 + parts[1];
    return std::nullopt;
}

Result<std::optional<std::vector<MergeSegment>>> read_stored_merge_segments(const Json& value) {
    return records::read_json<std::optional<std::vector<MergeSegment>>>(value);
}

}  // namespace qv::merge

namespace qv::records {

Result<merge::MergeTarget> JsonRead<merge::MergeTarget>::read(const Json& value) {
    constexpr std::string_view expected = "an array of length 2";
    if (!value.is_array()) return invalid_type(value, expected);
    if (value.size() != 2) return invalid_length(value.size(), expected);
    auto width = TRY(read_json<std::uint32_t>(value[0]));
    auto height = TRY(read_json<std::uint32_t>(value[1]));
    return merge::MergeTarget{width, height};
}

}  // namespace qv::records
