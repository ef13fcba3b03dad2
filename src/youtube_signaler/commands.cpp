/*
 * Turns the interface's start and stop requests into registry changes and background listeners. A
 * start checks the id, takes a ticket from the registry and launches a task that runs sessions
 * until the ticket is outdated; a stop fires the ticket's token through the registry. The registry
 * is the state the two handlers share.
 */
#include "youtube_signaler/commands.h"

#include <algorithm>

#include "base/utf8.h"
#include "runtime/worker_pool.h"
#include "youtube_signaler/registry.h"

namespace qv::youtube_signaler {

namespace {

struct VideoArgs {
    std::string video_id;
};

}  // namespace

bool is_signaler_video_id(std::string_view text) {
    return text.size() == 11 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

std::vector<CommandDef> youtube_signaler_commands(SignalerRuntime runtime) {
    if (!runtime.launch) runtime.launch = [](std::function<void()> work) { runtime::spawn(std::move(work)); };
    // The handlers and their tasks hold the sink and the clock by reference, so injected ones must
    // outlive them.
    SignalerSink& sink = runtime.sink ? *runtime.sink : app_signaler_sink();
    runtime::TaskClock& clock = runtime.clock ? *runtime.clock : runtime::system_task_clock();
    auto start = [launch = runtime.launch, &sink, &clock](CommandContext&,
                                                          const VideoArgs& args) -> Result<void> {
        if (trim_white_space(args.video_id).empty()) return error("videoId vazio");
        // The id goes into the subscription's JSON text as it is.
        if (!is_signaler_video_id(args.video_id)) return error("videoId inválido");
        // The ticket is taken before the launch: a task that ran first would find no entry for its
        // id, see itself as not current and end at once.
        const SignalerTicket ticket = signaler_registry().start(args.video_id);
        launch([&sink, &clock, id = args.video_id, ticket] {
            const std::uint64_t generation = ticket.generation;
            run_youtube_signaler(
                {.video_id = id,
                 .is_current = [id, generation] { return signaler_registry().is_current(id, generation); },
                 .stop = ticket.stop,
                 .sink = sink,
                 .clock = clock});
        });
        return {};
    };
    auto stop = [](CommandContext&, const VideoArgs& args) -> Result<void> {
        // The id needs no check here, because one the registry doesn't hold changes nothing.
        signaler_registry().stop(args.video_id);
        return {};
    };
    return {
        command<VideoArgs>("yt_signaler_start", CommandKind::Task, start,
                           arg("videoId", &VideoArgs::video_id)),
        command<VideoArgs>("yt_signaler_stop", CommandKind::Sync, stop, arg("videoId", &VideoArgs::video_id)),
    };
}

}  // namespace qv::youtube_signaler
