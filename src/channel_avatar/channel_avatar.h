#pragma once
// Where a channel's profile picture is, asked of its platform: Twitch's GraphQL endpoint, the YouTube
// channel page's og:image, Kick's channel API. Every failure reads as no address; only https addresses
// count.
//
//     auto client = channel_avatar::avatar_http_client();
//     std::optional<std::string> picture = channel_avatar::find_kick_avatar(client, "SomeChannel");
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace qv::channel_avatar {

inline constexpr std::chrono::seconds kAvatarRequestLimit{10};

// The browser client with a shorter limit; one per lookup.
net::HttpClient avatar_http_client(std::chrono::milliseconds limit = kAvatarRequestLimit);

// `handle` trimmed, without double quotes, as the login of a GraphQL user (case kept).
std::optional<std::string> find_twitch_avatar(const net::HttpClient& client, std::string_view handle);
// The page "/@<handle>" (trimmed, leading at signs removed).
std::optional<std::string> find_youtube_avatar(const net::HttpClient& client, std::string_view handle);
// "/api/v2/channels/<handle>" (trimmed, lower-cased).
std::optional<std::string> find_kick_avatar(const net::HttpClient& client, std::string_view handle);

// The content of the page's first og:image meta tag, taken as written (references not decoded).
std::optional<std::string> extract_og_image(std::string_view page);

}  // namespace qv::channel_avatar
