#pragma once
// Playable Twitch addresses for the interface's player: a channel's live master playlist and a past
// broadcast's, each carrying a playback access token and signature from the GraphQL endpoint. Every
// address handed out opens the playlist service's host for the media proxy.
//
//     auto url = twitch_live_media(state, "  @@SomeChannel ", saved_token);
//     // "https://usher.ttvnw.net/api/v2/channel/hls/somechannel.m3u8?allow_source=true&…&sig=…"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "twitch_vod/hosts.h"

namespace qv::twitch_vod {

inline constexpr std::string_view kPlayerQuery =
    "allow_source=true&allow_audio_only=true&player=twitchweb&playlist_include_framerate=true&"
    "supported_codecs=h264";

// Trimmed, leading at signs removed, lower case; none unless only ASCII letters, digits and '_' remain.
std::optional<std::string> normalize_twitch_login(std::string_view channel);
// Trimmed, leading lower-case 'v's removed; none unless only ASCII digits remain.
std::optional<std::string> normalize_twitch_video_id(std::string_view video_id);

// The GraphQL documents of the two requests.
std::string live_access_query(std::string_view login);
std::string vod_access_query(std::string_view video_id);

// The sub-second part of the wall clock in nanoseconds (0 before the Unix epoch).
std::uint32_t playlist_cache_buster();

std::string twitch_live_playlist_url(std::string_view login, std::string_view token,
                                     std::string_view signature, std::uint32_t cache_buster);
std::string twitch_vod_playlist_url(std::string_view video_id, std::string_view token,
                                    std::string_view signature);

// The host of the playlist service, lower case.
std::string twitch_playlist_host();

// Errors: "Canal inválido" / "VOD inválido", the GraphQL request's texts, then the answer checks
// ("Canal não encontrado", "O canal não está no ar", "A Twitch não liberou esta transmissão", …).
// `oauth_token`, when given, is sent to the GraphQL endpoint only.
Result<std::string> twitch_live_media(TwitchVodState& state, std::string_view channel,
                                      const std::optional<std::string>& oauth_token);
Result<std::string> twitch_vod_media(TwitchVodState& state, std::string_view video_id,
                                     const std::optional<std::string>& oauth_token);

}  // namespace qv::twitch_vod
