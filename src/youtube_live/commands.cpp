/*
 * Declares the YouTube live commands the interface can call. Each entry joins a command name, the
 * names of its arguments, the struct members that receive them and a lambda that forwards them to
 * a chat or probe function. The lambdas capture nothing and keep no state, so whatever a later
 * call needs must come in its arguments.
 */
#include "youtube_live/commands.h"

#include "youtube_live/chat.h"
#include "youtube_live/probes.h"

namespace qv::youtube_live {

namespace {

struct VideoArgs {
    std::string video_id;
};

// What the interface got from opening the chat or from the last poll, handed back: the token
// changes with each batch, the other three identify the client.
struct PollArgs {
    std::string continuation;
    std::string api_key;
    std::string client_name;
    std::string client_version;
};

// Shared by the four commands that take one free text, which is passed on unchanged for the called
// function to interpret.
struct InputArgs {
    std::string input;
};

}  // namespace

std::vector<CommandDef> youtube_live_commands() {
    auto open = [](CommandContext&, const VideoArgs& args) -> Result<std::string> {
        return open_live_chat(args.video_id);
    };
    auto poll = [](CommandContext&, const PollArgs& args) -> Result<std::string> {
        // The braces fill the identity by position. All three values are strings, so a swapped
        // pair would compile without complaint.
        return poll_live_chat(args.continuation, {args.api_key, args.client_name, args.client_version});
    };
    auto probe = [](CommandContext&, const InputArgs& args) -> Result<std::string> {
        return probe_live(args.input);
    };
    auto recordable = [](CommandContext&, const InputArgs& args) -> Result<std::string> {
        return video_recordable(args.input);
    };
    auto resolve = [](CommandContext&, const InputArgs& args) -> Result<std::string> {
        return resolve_channel(args.input);
    };
    auto owner = [](CommandContext&, const InputArgs& args) -> Result<std::string> {
        return channel_for_video(args.input);
    };
    // The quoted names are the contract with the interface, in camelCase where the members use
    // underscores: "videoId" fills video_id. Renaming a member is harmless, renaming a string
    // breaks its callers.
    return {
        command<VideoArgs>("yt_open_chat", CommandKind::Async, open, arg("videoId", &VideoArgs::video_id)),
        command<PollArgs>("yt_poll_chat", CommandKind::Async, poll,
                          arg("continuation", &PollArgs::continuation), arg("apiKey", &PollArgs::api_key),
                          arg("clientName", &PollArgs::client_name),
                          arg("clientVersion", &PollArgs::client_version)),
        command<InputArgs>("yt_probe_live", CommandKind::Async, probe, arg("input", &InputArgs::input)),
        command<InputArgs>("yt_video_recordable", CommandKind::Async, recordable,
                           arg("input", &InputArgs::input)),
        command<InputArgs>("yt_resolve_channel", CommandKind::Async, resolve,
                           arg("input", &InputArgs::input)),
        command<InputArgs>("yt_channel_for_video", CommandKind::Async, owner,
                           arg("input", &InputArgs::input)),
    };
}

}  // namespace qv::youtube_live
