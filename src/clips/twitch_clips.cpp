/*
 * Asks Twitch for a channel's clips with a single GraphQL query and maps the answer to the shared
 * page record. The reading goes from the outside in: first a reported error, then the user, then
 * the list of edges, and last each edge's node. The first two can fail the call, while a missing
 * list gives an empty page and an edge that cannot be used is dropped.
 */
#include "clips/twitch_clips.h"

#include "twitch/gql.h"

namespace qv::clips {

namespace {

std::optional<ChannelClip> clip_from_edge(const Json& edge) {
    if (!edge.is_object()) return std::nullopt;
    auto node = edge.find("node");
    if (node == edge.end()) return std::nullopt;
    auto slug = text_member(*node, "slug");
    if (!slug) return std::nullopt;
    ChannelClip clip;
    // The slug stands in for a missing id, so the id is never empty. This line and the page
    // address read the slug before it is moved into the clip.
    clip.id = text_member(*node, "id").value_or(*slug);
    clip.platform = "twitch";
    clip.url = twitch::twitch_clip_page_url(*slug);
    clip.slug = std::move(slug);
    clip.title = text_member(*node, "title").value_or("");
    clip.views = whole_number_member(*node, "viewCount").value_or(0);
    clip.duration_seconds = number_member(*node, "durationSeconds").value_or(0);
    clip.created_at = text_member(*node, "createdAt").value_or("");
    clip.thumbnail = text_member(*node, "thumbnailURL");
    clip.creator = text_at(*node, "/curator/displayName");
    clip.category = text_at(*node, "/game/name");
    return clip;
}

}  // namespace

std::string_view twitch_clip_period(std::string_view period) {
    if (period == "day") return "LAST_DAY";
    if (period == "week") return "LAST_WEEK";
    if (period == "month") return "LAST_MONTH";
    return "ALL_TIME";
}

// The login is quoted by graphql_string, while the period is pasted in bare, which works because
// twitch_clip_period only returns one of four fixed enum words.
std::string channel_clips_query(std::string_view login, std::string_view period) {
    return "query { user(login: " + twitch::graphql_string(login) +
           ") { clips(first: 100, criteria: { period: " + std::string(twitch_clip_period(period)) +
           ", sort: VIEWS_DESC }) { edges { cursor node { id slug title viewCount durationSeconds createdAt "
           "thumbnailURL(width: 480, height: 272) curator { displayName } game { name } } } "
           "pageInfo { hasNextPage } } } }";
}

Result<ChannelClipPage> twitch_clips_from_answer(const Json& answer) {
    // A GraphQL error wins even when data came along.
    if (auto message = text_at(answer, "/errors/0/message"))
        return error("A Twitch recusou a consulta: " + *message);
    // A user that is absent and one that is null are both taken as an unknown channel; testing
    // only for presence would let null through and show an empty list instead.
    const Json::json_pointer user("/data/user");
    if (!answer.contains(user) || answer.at(user).is_null()) return error("Canal não encontrado na Twitch");
    ChannelClipPage page;
    const Json::json_pointer edges("/data/user/clips/edges");
    if (!answer.contains(edges) || !answer.at(edges).is_array()) return page;
    for (const auto& edge : answer.at(edges))
        if (auto clip = clip_from_edge(edge)) page.clips.push_back(std::move(*clip));
    return page;
}

Result<ChannelClipPage> fetch_twitch_channel_clips(std::string_view login, std::string_view period) {
    Json answer = TRY(twitch::query_twitch_gql(channel_clips_query(login, period)));
    return twitch_clips_from_answer(answer);
}

}  // namespace qv::clips
