/*
 * Turns the text a user enters into a bare handle, and a handle into the address of the channel's
 * page. Input is trimmed, reduced to one path piece when it is an address, stripped of leading "@"
 * and checked last, so an accepted handle can stand as a single path segment.
 */
#include "live_monitor/channel.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/ascii.h"
#include "base/unicode_text.h"
#include "base/utf8.h"
#include "net/url_text.h"

namespace qv::live_monitor {

namespace {

constexpr const char* kEmptyInputText = "Informe um handle ou URL do canal.";
constexpr const char* kUnsafeHandleText =
    "Esse handle tem caracteres que não servem em um endereço de canal.";

bool is_page_suffix(std::string_view piece) {
    const std::string lower = ascii_lowercase(piece);
    return lower == "live" || lower == "streams" || lower == "featured";
}

std::string_view without_leading_at(std::string_view text) {
    while (text.starts_with('@')) text.remove_prefix(1);
    return text;
}

// The handle inside a channel address: the last path piece that is not a page of the channel, else
// the last piece (the host itself when there is no path).
std::string_view handle_in_address(std::string_view address) {
    // The caller has already checked for one of the two schemes; 8 and 7 are their lengths.
    address.remove_prefix(address.starts_with("https://") ? 8 : 7);
    // The query and fragment go before the split, so a slash inside them does not produce a path
    // piece.
    address = address.substr(0, address.find_first_of("?#"));
    std::vector<std::string_view> pieces;
    // Without a further slash, find gives npos and min clamps it to the end, which ends the loop
    // after this piece. Doubled slashes give empty pieces, which are dropped.
    for (std::size_t at = 0; at <= address.size();) {
        const std::size_t end = std::min(address.find('/', at), address.size());
        if (end > at) pieces.push_back(address.substr(at, end - at));
        at = end + 1;
    }
    if (pieces.empty()) return {};
    for (std::size_t i = pieces.size() - 1; i >= 1; --i)
        if (!is_page_suffix(pieces[i])) return pieces[i];
    return pieces.back();
}

// A handle goes into addresses as a path segment; these would change where the address leads.
bool is_address_safe(std::string_view handle) {
    // URL parsers resolve these two as path steps, so they would not remain as a segment.
    if (handle == "." || handle == "..") return false;
    if (handle.find_first_of("/\\?#%") != std::string_view::npos) return false;
    return !has_white_space_or_control(handle);
}

}  // namespace

std::string_view platform_word(ChannelPlatform platform) {
    return records::enum_spec<ChannelPlatform>().name_of(platform);
}

std::string channel_page_url(ChannelPlatform platform, std::string_view handle) {
    const std::string segment = net::percent_encode(handle);
    switch (platform) {
        case ChannelPlatform::Twitch:
            return "https://www.twitch.tv/" + segment;
        case ChannelPlatform::Youtube:
            return "https://www.youtube.com/@" + segment + "/live";
        case ChannelPlatform::Kick:
            return "https://kick.com/" + segment;
    }
    return {};
}

Result<std::string> handle_from_input(std::string_view input) {
    std::string text = trim_white_space(input);
    while (!text.empty() && (text.back() == '/' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return error(kEmptyInputText);
    const bool is_address = text.starts_with("https://") || text.starts_with("http://");
    // The view points into text, which therefore has to stay unchanged until the handle is copied
    // on return.
    const std::string_view handle =
        without_leading_at(is_address ? handle_in_address(text) : std::string_view(text));
    if (handle.empty()) return error(kEmptyInputText);
    if (!is_address_safe(handle)) return error(kUnsafeHandleText);
    return std::string(handle);
}

std::int64_t now_epoch_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace qv::live_monitor
