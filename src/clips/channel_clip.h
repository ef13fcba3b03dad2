#pragma once
// The clips browser's record: one clip of a channel and one page of them, shared by the Twitch and
// Kick sides, with the rules for reading the platforms' JSON members.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace qv::clips {

struct ChannelClip {
    std::string id;
    std::string platform;  // "twitch" or "kick"
    std::optional<std::string> slug;
    std::optional<std::string> play_url;
    std::string url;
    std::string title;
    std::int64_t views = 0;
    double duration_seconds = 0;
    std::string created_at;
    std::optional<std::string> thumbnail;
    std::optional<std::string> creator;
    std::optional<std::string> category;
};

struct ChannelClipPage {
    std::vector<ChannelClip> clips;
    std::optional<std::string> cursor;
};

// Keys in the order the interface reads them: id, platform, slug, playUrl, url, title, views,
// durationSeconds, createdAt, thumbnail, creator, category.
Json to_json(const ChannelClip& clip);
// {"clips": [...], "cursor": text or null}
Json to_json(const ChannelClipPage& page);

// Members of a platform object. A text counts only when it is a JSON text that is not empty.
std::optional<std::string> text_member(const Json& object, std::string_view key);
// A whole number counts when it is an integer within the signed 64-bit range.
std::optional<std::int64_t> whole_number(const Json& value);
std::optional<std::int64_t> whole_number_member(const Json& object, std::string_view key);
// Any JSON number, as a 64-bit float.
std::optional<double> number_member(const Json& object, std::string_view key);
// The JSON text at a pointer, the empty text included.
std::optional<std::string> text_at(const Json& document, const char* pointer);

}  // namespace qv::clips
