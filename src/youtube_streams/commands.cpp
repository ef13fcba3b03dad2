/*
 * Registers one asynchronous command that answers with a channel's live streams as JSON.
 */
#include "youtube_streams/commands.h"

namespace qv::youtube_streams {

namespace {

struct LivesArgs {
    std::string input;
};

}  // namespace

std::vector<CommandDef> youtube_streams_commands(CredentialsLoader load_credentials) {
    auto lives = [load_credentials](CommandContext&, const LivesArgs& args) -> Result<Json> {
        // Starting from an array makes "no streams" come out as [] instead of null.
        Json answer = Json::array();
        for (const auto& stream : yt_channel_lives(args.input, ListOptions{load_credentials}))
            answer.push_back(to_json(stream));
        return answer;
    };
    return {
        command<LivesArgs>("yt_channel_lives", CommandKind::Async, lives, arg("input", &LivesArgs::input))};
}

}  // namespace qv::youtube_streams
