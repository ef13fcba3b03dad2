#include "recording/chat/commands.h"

#include <string>

#include "recording/chat/chat_file.h"

namespace qv::recording::chat {

namespace {

struct AppendArgs {
    std::string recording_id;
    std::vector<Json> records;
};

struct ReadArgs {
    std::string recording_id;
};

struct WindowArgs {
    std::string recording_id;
    double from = 0;
    double to = 0;
};

Result<void> append_records(CommandContext& context, const AppendArgs& args) {
    return append_chat_file(context.states, args.recording_id, args.records);
}

Result<Json> read_records(CommandContext& context, const ReadArgs& args) {
    return Json(read_chat_file(context.states, args.recording_id));
}

Result<Json> read_window(CommandContext& context, const WindowArgs& args) {
    return Json(read_chat_window(context.states, args.recording_id, args.from, args.to));
}

}  // namespace

std::vector<CommandDef> chat_store_commands() {
    // Appends look their recording up under the library's lock, which a save of a large library holds a
    // while: they run on the worker pool in call order, so they still reach the file in the order they
    // were sent. The reads run on the pool too, since a long recording's file takes longer than a frame.
    return {
        command<AppendArgs>("append_chat_records", CommandKind::Sync, append_records,
                            arg("recordingId", &AppendArgs::recording_id),
                            arg("records", &AppendArgs::records))
            .on_pool(),
        command<ReadArgs>("read_chat_records", CommandKind::Async, read_records,
                          arg("recordingId", &ReadArgs::recording_id)),
        command<WindowArgs>("read_chat_window", CommandKind::Async, read_window,
                            arg("recordingId", &WindowArgs::recording_id), arg("from", &WindowArgs::from),
                            arg("to", &WindowArgs::to)),
    };
}

}  // namespace qv::recording::chat
