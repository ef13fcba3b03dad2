/*
 * Exposes Kick playback as commands: each handler unpacks its arguments, calls the matching
 * playback or fetch function and passes its result or error back. The set of commands depends on
 * whether the caller supplies a stream resolver.
 */
#include "kick/commands.h"

#include <cstdint>

#include "kick/media_fetch.h"
#include "kick/playback.h"

namespace qv::kick {

namespace {

struct LiveUrlArgs {
    std::string channel;
};

struct MediaUrlArgs {
    std::string url;
};

struct MediaFetchArgs {
    std::string url;
    std::optional<std::string> range;
};

Result<std::string> resolve_live_url(CommandContext&, const LiveUrlArgs& args) {
    return resolve_kick_live_url(args.channel);
}

// The body goes back as raw bytes, not as JSON text.
Result<Json> media_fetch(CommandContext&, const MediaFetchArgs& args) {
    std::string body = TRY(kick_media_fetch(args.url, args.range));
    // Each char becomes one byte with no change of encoding, and an empty body gives an empty
    // vector.
    return Json::binary(std::vector<std::uint8_t>(body.begin(), body.end()));
}

}  // namespace

std::vector<CommandDef> kick_commands(StreamUrlResolver resolve_stream) {
    std::vector<CommandDef> rows = {
        command<LiveUrlArgs>("resolve_kick_live_url", CommandKind::Async, resolve_live_url,
                             arg("channel", &LiveUrlArgs::channel)),
        command<MediaFetchArgs>("kick_media_fetch", CommandKind::Async, media_fetch,
                                arg("url", &MediaFetchArgs::url), arg("range", &MediaFetchArgs::range)),
    };
    // A default-constructed resolver tests false, so the caller then gets two rows instead of
    // three.
    if (resolve_stream) {
        // Captured by copy, because the handler is called after this function's parameter is gone.
        auto resolve_media_url = [resolve_stream](CommandContext&, const MediaUrlArgs& args) {
            return resolve_kick_media_url(args.url, resolve_stream);
        };
        rows.push_back(command<MediaUrlArgs>("resolve_kick_media_url", CommandKind::Async, resolve_media_url,
                                             arg("url", &MediaUrlArgs::url)));
    }
    return rows;
}

}  // namespace qv::kick
