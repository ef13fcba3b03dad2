import { invoke } from "../../core/bridge";
import { coreStore, eventStore, valueStore } from "../../core/store";
import { EMPTY_WHISPER_STATUS, type TranscribeProgress, type WhisperBusy, type WhisperInstallProgress, type WhisperStatus } from "./model";

export const whisperStatus = coreStore<WhisperStatus>({
  read: () => invoke<WhisperStatus>("get_whisper_status"),
  event: "whisper://status",
  initial: EMPTY_WHISPER_STATUS,
  failure: "get_whisper_status failed",
});

/** The last install step reported; cleared when the install ends. */
export const whisperInstallProgress = eventStore<WhisperInstallProgress | null>("whisper://progress", null);

/** The last transcription progress reported. */
export const transcribeProgress = eventStore<TranscribeProgress | null>("whisper://transcribe", null);

export const whisperBusy = valueStore<WhisperBusy>(null);
export const whisperError = valueStore<string | null>(null);
