#pragma once
// The page that wraps YouTube's IFrame player, so the player runs under an http origin.
#include <string>
#include <string_view>

namespace qv::embed_server {

// `player_base` serves "/iframe_api" and the standard player, `no_cookie_base` the privacy-enhanced
// one; messages go only to `app_origin`, and only its framing parent is obeyed.
std::string build_wrapper_page(std::string_view player_base, std::string_view no_cookie_base,
                               std::string_view app_origin);

// The page with the "youtube-web" and "youtube-nocookie" service addresses, built once.
const std::string& wrapper_page();

}  // namespace qv::embed_server
