#pragma once
// The streams of a YouTube channel that are live right now, listed by yt-dlp from the channel's
// streams tab. Nothing here fails loudly: whatever goes wrong gives an empty list.
//
//     auto lives = yt_channel_lives("@SomeChannel", downloads::load_download_credentials);
//     // [{"videoId":"abc","title":"…","url":"https://www.youtube.com/watch?v=abc","thumbnail":"…"}]
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "ytdlp/credentials.h"

namespace qv::youtube_streams {

inline constexpr std::size_t kFirstListLimit = 100;
inline constexpr std::size_t kSecondListLimit = 400;
inline constexpr std::uint64_t kThumbnailMinWidth = 320;
// A yt-dlp that stops answering is killed with what it started.
inline constexpr std::chrono::seconds kListTimeLimit{120};

struct ChannelLiveStream {
    std::string video_id;
    std::string title;
    std::string url;
    std::optional<std::string> thumbnail;
};
// {"videoId", "title", "url", "thumbnail"} in that order, thumbnail null when absent.
Json to_json(const ChannelLiveStream& stream);

using CredentialsLoader = std::function<ytdlp::DownloadCredentials()>;

struct ListOptions {
    CredentialsLoader load_credentials;
    std::chrono::milliseconds time_limit = kListTimeLimit;
};

// https://<site>/@<handle, percent-encoded>/streams
std::string channel_streams_url(std::string_view handle);

// The arguments of one listing; the address goes last, after "--".
std::vector<std::string> channel_streams_args(std::string_view handle, std::size_t limit,
                                              const std::vector<std::string>& credential_args);

// yt-dlp's flat listing of the streams tab as one JSON value; none when yt-dlp is missing, fails,
// outlives the time limit or prints something that is not JSON.
std::optional<Json> list_channel_streams(std::string_view handle, std::size_t limit,
                                         const ListOptions& options);

// The entries whose "live_status" is "is_live", in playlist order.
std::vector<ChannelLiveStream> collect_live_streams(const Json& listing);
std::optional<ChannelLiveStream> read_live_stream_entry(const Json& entry);
// "width" when it is a non-negative integer, else 0.
std::uint64_t thumbnail_width(const Json& thumbnail);

// The live streams of the channel the input names; an empty list when none can be found.
std::vector<ChannelLiveStream> yt_channel_lives(std::string_view input, const ListOptions& options);

}  // namespace qv::youtube_streams
