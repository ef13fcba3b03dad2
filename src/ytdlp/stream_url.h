#pragma once
// The address of the media stream behind a page address (a channel, a video, a clip), from yt-dlp.
//
//     auto stream = resolve_stream_url("https://www.twitch.tv/somechannel");
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::ytdlp {

// Blocking, without a time limit. Errors: the address refusal, the not-found text of yt-dlp (also
// reported on "dependencies://status"), "Falha ao executar yt-dlp: {}", "yt-dlp falhou ao resolver o stream:
// {}" with its error output, "yt-dlp não retornou uma URL de stream".
Result<std::string> resolve_stream_url(std::string_view url);

// "--get-url" "--no-warnings" "--no-playlist" "-f" "best", the script runtime, "--", the address.
std::vector<std::string> stream_url_args(std::string_view url);
// The first line of the output that, trimmed, begins with "http".
std::optional<std::string> first_stream_line(std::string_view output);

}  // namespace qv::ytdlp
