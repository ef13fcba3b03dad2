/*
 * Reduces typed text or a channel address to the bare handle by pure string work. Trimming and
 * scheme removal come first, then the query and fragment are cut, and what remains is either a
 * plain name or a path whose last non-tab piece is taken.
 */
#include "youtube_live/youtube_handle.h"

#include <vector>

#include "base/utf8.h"

namespace qv::youtube_live {

namespace {

bool is_tab_word(std::string_view piece) {
    std::string lower(piece);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "live" || lower == "streams" || lower == "featured" || lower == "videos";
}

std::string without_leading_ats(std::string_view text) {
    while (!text.empty() && text.front() == '@') text.remove_prefix(1);
    return std::string(text);
}

}  // namespace

std::optional<std::string> parse_youtube_handle(std::string_view input) {
    std::string text = trim_white_space(input);
    while (!text.empty() && text.back() == '/') text.pop_back();
    if (text.empty()) return std::nullopt;
    std::string_view rest = text;
    if (rest.starts_with("https://"))
        rest.remove_prefix(8);
    else if (rest.starts_with("http://"))
        rest.remove_prefix(7);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.find('/') == std::string_view::npos) return without_leading_ats(rest);
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0; from <= rest.size();) {
        // The cap at size() turns a missing slash into the end of the text; from then becomes
        // size() + 1 and the loop ends.
        const std::size_t slash = std::min(rest.find('/', from), rest.size());
        if (slash > from) pieces.push_back(rest.substr(from, slash - from));
        from = slash + 1;
    }
    if (pieces.empty()) return std::nullopt;
    // Piece 0 is the host, so the walk stops before it: "host/@name/live" skips "live" and gives
    // "name".
    for (std::size_t i = pieces.size() - 1; i >= 1; --i)
        if (!is_tab_word(pieces[i])) return without_leading_ats(pieces[i]);
    return without_leading_ats(pieces.back());
}

}  // namespace qv::youtube_live
