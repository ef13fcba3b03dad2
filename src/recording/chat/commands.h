#pragma once
// The command rows of the chat store: "append_chat_records", "read_chat_records", "read_chat_window".
#include <vector>

#include "shell/command.h"

namespace qv::recording::chat {

std::vector<CommandDef> chat_store_commands();

}  // namespace qv::recording::chat
