/*
 * Answers the interface's request for a channel's clips. The command row unpacks the arguments,
 * the channel text is cleaned, the platform text picks the Twitch or the Kick fetcher, and the
 * page that comes back leaves as JSON text. Nothing is kept between calls, so a caller that wants
 * the next Kick page must hand in the cursor of the previous one.
 */
#include "clips/clips_browser.h"

#include "base/utf8.h"
#include "clips/kick_clips.h"
#include "clips/twitch_clips.h"

namespace qv::clips {

namespace {

std::string cleaned_channel(std::string_view channel) {
    std::string cleaned = trim_white_space(channel);
    // Trimming comes first, so " @@name " becomes "@@name", the first other character is at 2 and
    // "name" is left. A text of '@'s alone finds none and is erased whole.
    auto first = cleaned.find_first_not_of('@');
    cleaned.erase(0, first == std::string::npos ? cleaned.size() : first);
    return cleaned;
}

Result<ChannelClipPage> fetch_page(std::string_view platform, const std::string& channel,
                                   std::string_view period, const std::optional<std::string>& cursor) {
    if (platform == "youtube")
        return error("O YouTube não publica a lista de clipes de um canal. Use Twitch ou Kick.");
    if (platform == "twitch") return fetch_twitch_channel_clips(channel, period);
    if (platform == "kick") return fetch_kick_channel_clips(channel, period, cursor);
    return error("Plataforma não suportada");
}

struct FetchChannelClipsArgs {
    std::string platform;
    std::string channel;
    std::string period;
    std::optional<std::string> cursor;
};

Result<std::string> fetch_channel_clips_command(CommandContext&, const FetchChannelClipsArgs& args) {
    return fetch_channel_clips(args.platform, args.channel, args.period, args.cursor);
}

}  // namespace

Result<std::string> fetch_channel_clips(std::string_view platform, std::string_view channel,
                                        std::string_view period, const std::optional<std::string>& cursor) {
    const std::string cleaned = cleaned_channel(channel);
    // Tested after the cleaning, so that a lone "@" also stops here, before any request goes out.
    if (cleaned.empty()) return error("Informe o canal");
    ChannelClipPage page = TRY(fetch_page(platform, cleaned, period, cursor));
    return dump_compact(to_json(page));
}

std::vector<CommandDef> clips_browser_commands() {
    return {
        command<FetchChannelClipsArgs>("fetch_channel_clips", CommandKind::Async, fetch_channel_clips_command,
                                       arg("platform", &FetchChannelClipsArgs::platform),
                                       arg("channel", &FetchChannelClipsArgs::channel),
                                       arg("period", &FetchChannelClipsArgs::period),
                                       arg("cursor", &FetchChannelClipsArgs::cursor)),
    };
}

}  // namespace qv::clips
