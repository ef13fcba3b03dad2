#pragma once
// One playlist, segment or key of a Twitch stream fetched for the interface's player, as raw bytes.
// Only https addresses on hosts that an earlier answer opened are fetched, and only when they lead to
// the public internet on port 443 (no user info, no IP literal, redirects checked hop by hop). A
// playlist opens the hosts it names, so the player can walk from the master playlist to the segments.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "twitch_vod/hosts.h"

namespace qv::twitch_vod {

inline constexpr std::size_t kTwitchMediaMaxBytes = 67'108'864;

struct MediaFetchPolicy {
    // For stand-ins on this machine: IP literals and any port pass, and only loopback is dialled.
    bool loopback_stand_ins = false;
};

// The stand-in policy only in automation mode with QV_TWITCH_MEDIA_STAND_INS=1.
MediaFetchPolicy media_fetch_policy_from_environment();

// The body as the server sent it. `range`, when given and not empty, must be a plain byte range
// ("bytes=N-M") and goes out as the Range header. Errors: "Endereço inválido", "Só https",
// "Host fora do caminho desta VOD: {}", "Endereço não permitido: {}", "Intervalo inválido",
// "Erro ao buscar da Twitch: {}", "Twitch respondeu HTTP {}", "Erro ao ler da Twitch: {}",
// "Resposta grande demais".
Result<std::string> twitch_media_fetch(
    TwitchVodState& state, std::string_view url, const std::optional<std::string>& range,
    const MediaFetchPolicy& policy = media_fetch_policy_from_environment());

// The hosts of the absolute addresses a playlist names (whole lines and URI="…" attributes), in order,
// duplicates kept.
std::vector<std::string> collect_playlist_hosts(std::string_view playlist);

}  // namespace qv::twitch_vod
