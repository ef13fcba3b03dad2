#pragma once
// The distinct video heights an address offers, each with a label to show. Never fails: an address
// that cannot be read gives an empty list. Twitch clips are answered from the clip's own qualities.
//
//     Json list = format_options_json(list_formats(credentials, url));
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "twitch/clip_media.h"
#include "ytdlp/credentials.h"

namespace qv::ytdlp {

struct FormatOption {
    std::uint32_t height = 0;  // never 0
    std::string label;         // may be empty
    bool operator==(const FormatOption&) const = default;
};

// [{"height": H, "label": L}, ...]
Json format_options_json(const std::vector<FormatOption>& options);

// Blocking, without a time limit. yt-dlp runs in the tools folder; a missing one is reported on
// "dependencies://status".
std::vector<FormatOption> list_formats(const DownloadCredentials& credentials, std::string_view url);

// "-J" "--no-playlist", the credential arguments, the script runtime, "--", the address.
std::vector<std::string> list_formats_args(std::string_view url, std::vector<std::string> credential_args);

// The entries of a yt-dlp JSON document: video formats with a positive whole height, sorted by height
// (document order among equals), one per height, a kept entry without label taking a later one's.
std::vector<FormatOption> collect_video_heights(const Json& document);
// One element of "formats": a "vcodec" text other than "none" and a non-negative whole "height"
// (its low 32 bits) that is not 0; the label is "format_note" when that is a text.
std::optional<FormatOption> read_format_height(const Json& format);

// A clip's qualities of known height labelled "1080p", sorted, one per height.
std::vector<FormatOption> formats_from_clip_qualities(const std::vector<twitch::ClipQuality>& qualities);

}  // namespace qv::ytdlp
