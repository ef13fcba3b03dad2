#pragma once
// The command rows of Kick live chat: "kick_chat_subscribe", "kick_chat_unsubscribe" and
// "kick_chat_release_window", each for the calling window, on the process's chat registry.
#include <functional>
#include <vector>

#include "kick_chat/sink.h"
#include "runtime/task_clock.h"
#include "shell/command.h"

namespace qv::kick_chat {

// Where sessions run, what they report to and what time they read.
struct KickChatRuntime {
    // Runs a session body without waiting for it; the worker pool when empty.
    std::function<void(std::function<void()>)> launch{};
    KickChatSink* sink = nullptr;         // the application's events when null
    runtime::TaskClock* clock = nullptr;  // the system clock when null
};

// A whole session: runs it, then tells the registry that it ended.
void run_registered_kick_session(KickChatSink& sink, const std::string& slug, std::uint64_t generation,
                                 runtime::TaskClock& clock);

std::vector<CommandDef> kick_chat_commands(KickChatRuntime runtime = {});

}  // namespace qv::kick_chat
