#pragma once
// The one table of the interface's command names. Bodies register rows elsewhere; a test holds every
// registered row against this table.
#include <string_view>
#include <vector>

namespace qv {

enum class CommandKind {
    Sync,   // runs inside the dispatcher: on the main thread, or on the pool where its row says so
    Task,   // runs on the main thread and starts a long task without waiting for it
    Async,  // runs on the worker pool and answers when its body ends
};

struct CommandName {
    std::string_view name;
    CommandKind kind;
    std::vector<std::string_view> keys;  // JSON argument keys in parameter order
    bool takes_window = false;           // also receives the calling window
};

const std::vector<CommandName>& command_names();

}  // namespace qv
