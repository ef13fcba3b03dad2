#pragma once
// The one transcription that runs at a time: the child it waits for and the user's cancel. The child
// slot is filled and emptied by the process module (under the slot's lock, before the child is
// reaped), so a cancel can never signal a reaped pid.
//
//     run.publish = whisper_child_publisher(state);    // ffmpeg, then whisper-cli
//     cancel_transcription(state);                      // from the main thread
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "process/spawn.h"

namespace qv::whisper {

inline constexpr const char* kTranscribeEvent = "whisper://transcribe";

struct WhisperState {
    std::mutex child_mutex;  // held only to read or write `child`
    std::optional<pid_t> child;
    std::atomic<bool> cancelled{false};
};

// The start of every transcription: not cancelled, no child.
void reset_whisper_state(WhisperState& state);
// Stores the running child in the state's slot while it runs.
process::PidPublisher whisper_child_publisher(WhisperState& state);
// A cancel that came while the child was being started found no child to kill: the run kills it
// itself. Call it once the child is published.
void kill_if_cancelled(process::RunningChild& child, const WhisperState& state);
// Sets the flag, then kills the current child's process group when there is one.
void cancel_transcription(WhisperState& state);

// "Transcrição cancelada."
std::string transcription_cancelled_text();

// {"stage","percent"} as "whisper://transcribe" to every window.
void emit_transcribe_progress(std::string_view stage, int percent);

}  // namespace qv::whisper
