#include "youtube_streams/handle.h"

#include <algorithm>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"

namespace qv::youtube_streams {

namespace {

// The tab words that follow a channel in its addresses.
bool is_tab_word(std::string_view piece) {
    const std::string lower = ascii_lowercase(piece);
    return lower == "live" || lower == "streams" || lower == "featured" || lower == "videos";
}

std::string without_leading_at_signs(std::string_view text) {
    text.remove_prefix(std::min(text.size(), text.find_first_not_of('@')));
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
    if (rest.find('/') == std::string_view::npos) return without_leading_at_signs(rest);

    std::vector<std::string_view> pieces;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        if (std::string_view piece = rest.substr(0, slash); !piece.empty()) pieces.push_back(piece);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    }
    if (pieces.empty()) return std::nullopt;
    // The first piece is the host (or the first path word); the channel is the last piece that is not a tab.
    std::string_view chosen = pieces.back();
    for (std::size_t at = pieces.size(); at-- > 1;) {
        if (!is_tab_word(pieces[at])) {
            chosen = pieces[at];
            break;
        }
    }
    return without_leading_at_signs(chosen);
}

}  // namespace qv::youtube_streams
