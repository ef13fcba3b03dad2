/*
 * Writes clips and clip pages as JSON, and reads typed values out of JSON whose shape can't be
 * relied on. The writers put out every key, with null for an absent optional. The readers give no
 * value when a member is missing or of the wrong type, so callers needn't check the shape first.
 */
#include "clips/channel_clip.h"

#include <limits>

namespace qv::clips {

namespace {

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// The pointer leads into `object` and is valid only while that lives unchanged. A non-object is
// treated like a missing key.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

Json to_json(const ChannelClip& clip) {
    Json out = Json::object();
    out["id"] = clip.id;
    out["platform"] = clip.platform;
    out["slug"] = optional_text(clip.slug);
    out["playUrl"] = optional_text(clip.play_url);
    out["url"] = clip.url;
    out["title"] = clip.title;
    out["views"] = clip.views;
    out["durationSeconds"] = clip.duration_seconds;
    out["createdAt"] = clip.created_at;
    out["thumbnail"] = optional_text(clip.thumbnail);
    out["creator"] = optional_text(clip.creator);
    out["category"] = optional_text(clip.category);
    return out;
}

Json to_json(const ChannelClipPage& page) {
    // Started as an array so that a page without clips writes [] and not null.
    Json clips = Json::array();
    for (const auto& clip : page.clips) clips.push_back(to_json(clip));
    Json out = Json::object();
    out["clips"] = std::move(clips);
    out["cursor"] = optional_text(page.cursor);
    return out;
}

std::optional<std::string> text_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    // Empty text counts as absent here, unlike in text_at, which returns it.
    if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> whole_number(const Json& value) {
    // is_number_integer is also true for unsigned values, so those are excluded here and checked
    // for range below. A value above 9223372036854775807 gives none instead of turning negative.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::int64_t(value.get<std::uint64_t>());
    // Reached by fractions, by floats such as 3.0 and by digits in a string.
    return std::nullopt;
}

std::optional<std::int64_t> whole_number_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value == nullptr ? std::nullopt : whole_number(*value);
}

std::optional<double> number_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    // Integers pass as well: 12 is read as 12.0.
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<std::string> text_at(const Json& document, const char* pointer) {
    // A malformed pointer, such as a non-empty one without a leading "/", throws here; only a path
    // that isn't in the document gives none.
    const Json::json_pointer at(pointer);
    if (!document.contains(at)) return std::nullopt;
    const Json& value = document.at(at);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

}  // namespace qv::clips
