/*
 * Binds the past-broadcast chat fetchers to command names the interface can call. Each command has
 * an argument struct, a handler that passes the fields on together with the limits, and a row
 * joining name, handler and argument names. The handlers keep nothing between calls and return the
 * fetcher's result as it is, refusals included.
 */
#include "vod_chat/commands.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qv::vod_chat {

namespace {

struct TwitchMetaArgs {
    std::string video_id;
};

struct TwitchPageArgs {
    std::string video_id;
    // Both may be absent: the fetcher uses the offset only when the cursor is missing or blank,
    // and starts at 0 without either.
    std::optional<std::string> cursor;
    std::optional<double> offset_seconds;
};

struct KickMetaArgs {
    std::string video_uuid;
};

struct KickPageArgs {
    // A number cannot carry URL syntax, so unlike `start_time` it needs no character check later.
    std::uint64_t channel_id = 0;
    std::string start_time;
};

}  // namespace

std::vector<CommandDef> vod_chat_commands(VodRequestLimits limits) {
    // The limits are captured by value because the handlers outlive this call; a reference would
    // dangle.
    auto twitch_meta = [limits](CommandContext&, const TwitchMetaArgs& args) {
        return fetch_twitch_vod_meta(args.video_id, limits);
    };
    auto twitch_page = [limits](CommandContext&, const TwitchPageArgs& args) {
        return fetch_twitch_vod_chat_page(args.video_id, args.cursor, args.offset_seconds, limits);
    };
    auto kick_meta = [limits](CommandContext&, const KickMetaArgs& args) {
        return fetch_kick_vod_meta(args.video_uuid, limits);
    };
    auto kick_page = [limits](CommandContext&, const KickPageArgs& args) {
        return fetch_kick_vod_chat_page(args.channel_id, args.start_time, limits);
    };
    return {
        command<TwitchMetaArgs>("fetch_twitch_vod_meta", CommandKind::Async, twitch_meta,
                                arg("videoId", &TwitchMetaArgs::video_id)),
        command<TwitchPageArgs>("fetch_twitch_vod_chat_page", CommandKind::Async, twitch_page,
                                arg("videoId", &TwitchPageArgs::video_id),
                                arg("cursor", &TwitchPageArgs::cursor),
                                arg("offsetSeconds", &TwitchPageArgs::offset_seconds)),
        command<KickMetaArgs>("fetch_kick_vod_meta", CommandKind::Async, kick_meta,
                              arg("videoUuid", &KickMetaArgs::video_uuid)),
        command<KickPageArgs>("fetch_kick_vod_chat_page", CommandKind::Async, kick_page,
                              arg("channelId", &KickPageArgs::channel_id),
                              arg("startTime", &KickPageArgs::start_time)),
    };
}

}  // namespace qv::vod_chat
