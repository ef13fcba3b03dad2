/*
 * Binds the three commands to the playback and media proxy functions. The handlers share one
 * TwitchVodState from the context: the live and VOD commands open the playlist host in it, and the
 * fetch command refuses hosts that are not there. A player therefore asks for a playable address
 * first and fetches afterwards.
 */
#include "twitch_vod/commands.h"

#include <cstdint>

#include "twitch_vod/media_proxy.h"
#include "twitch_vod/playback.h"

namespace qv::twitch_vod {

namespace {

struct LiveArgs {
    std::string channel;
};

struct VodArgs {
    std::string video_id;
};

struct FetchArgs {
    std::string url;
    std::optional<std::string> range;
};

}  // namespace

std::vector<CommandDef> twitch_vod_commands(std::function<std::optional<std::string>()> saved_twitch_token) {
    // The handlers outlive this call, so each keeps its own copy of the callback. Calling an empty
    // std::function throws, hence the test; an empty one means no token.
    auto token = [saved_twitch_token]() -> std::optional<std::string> {
        return saved_twitch_token ? saved_twitch_token() : std::nullopt;
    };
    auto live = [token](CommandContext& context, const LiveArgs& args) {
        return twitch_live_media(context.state<TwitchVodState>(), args.channel, token());
    };
    auto vod = [token](CommandContext& context, const VodArgs& args) {
        return twitch_vod_media(context.state<TwitchVodState>(), args.video_id, token());
    };
    // The body goes back as raw bytes, not as JSON text.
    auto fetch = [](CommandContext& context, const FetchArgs& args) -> Result<Json> {
        std::string body = TRY(twitch_media_fetch(context.state<TwitchVodState>(), args.url, args.range));
        return Json::binary(std::vector<std::uint8_t>(body.begin(), body.end()));
    };
    return {
        command<LiveArgs>("twitch_live_media", CommandKind::Async, live, arg("channel", &LiveArgs::channel)),
        command<VodArgs>("twitch_vod_media", CommandKind::Async, vod, arg("videoId", &VodArgs::video_id)),
        command<FetchArgs>("twitch_media_fetch", CommandKind::Async, fetch, arg("url", &FetchArgs::url),
                           arg("range", &FetchArgs::range)),
    };
}

}  // namespace qv::twitch_vod
