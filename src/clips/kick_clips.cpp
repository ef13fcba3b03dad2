/*
 * Builds the address of one page of a Kick channel's clips, fetches it as JSON and turns the
 * answer into the shared page record. The reading is tolerant: an answer of an unexpected shape
 * gives an empty page, and a clip object without an id is left out while the others stay. Only a
 * failed fetch comes back as an error. The channel goes into both the request and each clip's page
 * address.
 */
#include "clips/kick_clips.h"

#include "kick/web_api.h"
#include "net/url_text.h"

namespace qv::clips {

std::string_view kick_time_filter(std::string_view period) {
    if (period == "day" || period == "week" || period == "month") return period;
    return "all";
}

std::string kick_clips_api_url(std::string_view channel, std::string_view period,
                               const std::optional<std::string>& cursor, const kick::KickHosts& hosts) {
    std::string url = kick::kick_channel_api_url(channel, hosts) +
                      "/clips?sort=view&time=" + std::string(kick_time_filter(period));
    // An empty cursor counts as none and asks for the first page. The text is percent-encoded so
    // that a '&' or '=' inside it cannot split the query.
    if (cursor && !cursor->empty()) url += "&cursor=" + net::percent_encode(*cursor);
    return url;
}

std::optional<ChannelClip> map_kick_clip(std::string_view channel, const Json& object,
                                         const kick::KickHosts& hosts) {
    auto id = text_member(object, "id");
    if (!id) return std::nullopt;
    ChannelClip clip;
    // Must be built before the next line moves the id away.
    clip.url = hosts.web_base + "/" + net::percent_encode(channel) + "/clips/" + net::percent_encode(*id);
    clip.id = std::move(*id);
    clip.platform = "kick";
    clip.play_url = text_member(object, "video_url");
    if (!clip.play_url) clip.play_url = text_member(object, "clip_url");
    clip.title = text_member(object, "title").value_or("");
    // A "views" member of any kind decides; "view_count" only stands in when there is none.
    if (object.contains("views"))
        clip.views = whole_number(object.at("views")).value_or(0);
    else
        clip.views = whole_number_member(object, "view_count").value_or(0);
    clip.duration_seconds = number_member(object, "duration").value_or(0);
    clip.created_at = text_member(object, "created_at").value_or("");
    clip.thumbnail = text_member(object, "thumbnail_url");
    // Unlike the members read above, an empty text is kept here and in the category, because
    // text_at lets it through.
    clip.creator = text_at(object, "/creator/username");
    clip.category = text_at(object, "/category/name");
    return clip;
}

ChannelClipPage kick_clips_from_answer(std::string_view channel, const Json& answer,
                                       const kick::KickHosts& hosts) {
    ChannelClipPage page;
    if (!answer.is_object()) return page;
    auto clips = answer.find("clips");
    if (clips == answer.end() || !clips->is_array()) return page;
    for (const auto& object : *clips)
        if (auto clip = map_kick_clip(channel, object, hosts)) page.clips.push_back(std::move(*clip));
    // Without a clip the cursor stays unset even if the answer names one, so a caller that follows
    // cursors stops at a page that gave nothing.
    if (!page.clips.empty()) page.cursor = text_member(answer, "nextCursor");
    return page;
}

Result<ChannelClipPage> fetch_kick_channel_clips(std::string_view channel, std::string_view period,
                                                 const std::optional<std::string>& cursor,
                                                 const kick::KickHosts& hosts) {
    Json answer = TRY(kick::kick_get_json(kick_clips_api_url(channel, period, cursor, hosts), hosts));
    return kick_clips_from_answer(channel, answer, hosts);
}

}  // namespace qv::clips
