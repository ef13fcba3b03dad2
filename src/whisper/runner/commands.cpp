/*
 * Binds the two transcription commands to the runner: both handlers take the same WhisperState
 * from the command context, which is how a synchronous cancel reaches a transcription still
 * blocking a worker. Failures pass through TRY as the command's error.
 */
#include "whisper/runner/commands.h"

#include "whisper/runner/transcribe.h"

namespace qv::whisper {

namespace {

struct TranscribeArgs {
    TranscribeOptions options;
};

Result<Json> run_transcribe(CommandContext& context, const TranscribeArgs& args) {
    auto transcript = TRY(transcribe_video(args.options, context.state<WhisperState>()));
    return transcript_to_json(transcript);
}

Result<void> run_cancel(CommandContext& context) {
    cancel_transcription(context.state<WhisperState>());
    return {};
}

}  // namespace

std::vector<CommandDef> transcription_commands() {
    return {
        command<TranscribeArgs>("transcribe_video", CommandKind::Async, run_transcribe,
                                arg("options", &TranscribeArgs::options)),
        command("cancel_transcription", CommandKind::Sync, run_cancel),
    };
}

}  // namespace qv::whisper
