#pragma once
// A Twitch clip's playable files: the clip's qualities and playback token from the GraphQL endpoint,
// turned into direct file addresses, and the choice of one of them.
//
//     auto slug = twitch_clip_slug("https://www.twitch.tv/somechannel/clip/AbC-12_x");  // "AbC-12_x"
//     auto file = resolve_twitch_clip_media(*slug, 720);  // the first file of at most 720 lines
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "shell/command.h"

namespace qv::twitch {

struct ClipQuality {
    std::string url;           // the file address with its signature and token
    std::uint32_t height = 0;  // 0 when the quality's name is not a number
    bool operator==(const ClipQuality&) const = default;
};

// The slug of a Twitch clip address (the web or mobile host: /clip/SLUG or /CHANNEL/clip/SLUG; the
// clips host: /SLUG), or none. The slug is ASCII letters, digits, '-' and '_' only.
std::optional<std::string> twitch_clip_slug(std::string_view url);

// The query of a clip's qualities and playback token; the slug goes in as a GraphQL string.
std::string clip_access_query(std::string_view slug);

// Never empty. Errors: "Clipe inválido", the texts of query_twitch_gql, "Clipe não encontrado",
// "Sem assinatura para este clipe", "Sem token para este clipe", "Este clipe não expôs nenhum arquivo".
Result<std::vector<ClipQuality>> fetch_twitch_clip_access(std::string_view slug);
// The same reading of an answer already received.
Result<std::vector<ClipQuality>> clip_qualities_from_answer(const Json& answer);

// With a maximum: the first quality of 1 to max lines, else the last one. Without: the first.
std::optional<ClipQuality> choose_clip_quality(const std::vector<ClipQuality>& qualities,
                                               std::optional<std::uint32_t> max_height);
// fetch_twitch_clip_access, then choose_clip_quality: the chosen file's address.
Result<std::string> resolve_twitch_clip_media(std::string_view slug, std::optional<std::uint32_t> max_height);

// "fetch_twitch_clip_media" {slug}: a text holding {"url": address}.
std::vector<CommandDef> twitch_clip_commands();

}  // namespace qv::twitch
