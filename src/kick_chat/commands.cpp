/*
 * Turns the chat commands into calls on the process-wide registry, which decides whether a session
 * has to run. When a subscription needs one, the registry hands back a generation number and the
 * session body is launched with it. The same slug and generation go back to the registry when the
 * session ends, so the two must stay paired.
 */
#include "kick_chat/commands.h"

#include "kick_chat/registry.h"
#include "kick_chat/session.h"
#include "runtime/worker_pool.h"

namespace qv::kick_chat {

namespace {

struct ChannelArgs {
    std::string channel;
};

}  // namespace

void run_registered_kick_session(KickChatSink& sink, const std::string& slug, std::uint64_t generation,
                                 runtime::TaskClock& clock) {
    // The report sits in a destructor so that it is also made when the session leaves by an
    // exception.
    struct Ended {
        const std::string& slug;
        std::uint64_t generation;
        ~Ended() { kick_chat_registry().session_ended(slug, generation); }
    } ended{slug, generation};
    run_kick_chat_session(sink, slug, generation, clock);
}

std::vector<CommandDef> kick_chat_commands(KickChatRuntime runtime) {
    if (!runtime.launch) runtime.launch = [](std::function<void()> work) { runtime::spawn(std::move(work)); };
    // The handlers and the launched sessions hold the sink and the clock by reference, so both
    // objects must outlive them.
    KickChatSink& sink = runtime.sink ? *runtime.sink : app_kick_chat_sink();
    runtime::TaskClock& clock = runtime.clock ? *runtime.clock : runtime::system_task_clock();
    auto subscribe = [launch = runtime.launch, &sink, &clock](CommandContext& context,
                                                              const ChannelArgs& args) -> Result<void> {
        auto start = TRY(kick_chat_registry().subscribe(context.window_label, args.channel));
        // An empty start means no session is to be launched for this call; the command still
        // succeeds.
        if (start) {
            std::string slug = normalize_kick_channel(args.channel);
            // The work owns its slug because it may run after the command and its arguments are
            // gone.
            launch([&sink, &clock, slug = std::move(slug), generation = *start] {
                run_registered_kick_session(sink, slug, generation, clock);
            });
        }
        return {};
    };
    auto unsubscribe = [](CommandContext& context, const ChannelArgs& args) -> Result<void> {
        kick_chat_registry().unsubscribe(context.window_label, args.channel);
        return {};
    };
    auto release = [](CommandContext& context) -> Result<void> {
        forget_window_kick_subscriptions(context.window_label);
        return {};
    };
    return {
        command<ChannelArgs>("kick_chat_subscribe", CommandKind::Task, subscribe,
                             arg("channel", &ChannelArgs::channel)),
        command<ChannelArgs>("kick_chat_unsubscribe", CommandKind::Sync, unsubscribe,
                             arg("channel", &ChannelArgs::channel)),
        command("kick_chat_release_window", CommandKind::Sync, release),
    };
}

}  // namespace qv::kick_chat
