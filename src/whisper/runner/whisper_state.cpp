/*
 * Lets one thread cancel the transcription another is running, through an atomic flag and a pid
 * guarded by a mutex. The reset clears both, so it belongs before the first child starts.
 */
#include "whisper/runner/whisper_state.h"

#include "base/json.h"
#include "process/kill.h"
#include "shell/events.h"

namespace qv::whisper {

void reset_whisper_state(WhisperState& state) {
    state.cancelled = false;
    std::lock_guard lock(state.child_mutex);
    state.child.reset();
}

process::PidPublisher whisper_child_publisher(WhisperState& state) {
    return process::publish_pid_into(state.child_mutex, state.child);
}

void kill_if_cancelled(process::RunningChild& child, const WhisperState& state) {
    if (state.cancelled) child.kill();
}

// The flag must go up before the slot is read. The other way round, a child published between the
// two steps would escape both this kill and kill_if_cancelled.
void cancel_transcription(WhisperState& state) {
    state.cancelled = true;
    std::lock_guard lock(state.child_mutex);
    if (state.child) process::kill_child_process(*state.child);
}

std::string transcription_cancelled_text() {
    return "Transcrição cancelada.";
}

void emit_transcribe_progress(std::string_view stage, int percent) {
    Json payload;
    payload["stage"] = stage;
    payload["percent"] = percent;
    emit_event(kTranscribeEvent, std::move(payload));
}

}  // namespace qv::whisper
