// A whisper installation as `get_whisper_status` answers it, for tests that transcribe.
import type { WhisperStatus } from "../domains/whisper/model";

/** Whisper ready on the CPU with Large v3 downloaded and Portuguese alignment; `over` replaces fields. */
export const whisperReady = (over: Partial<WhisperStatus> = {}): WhisperStatus => ({
  binaryInstalled: true,
  installedVariant: "cpu",
  vadInstalled: false,
  alignRuntimeInstalled: true,
  alignLangs: ["pt"],
  whisperPath: "/tools/whisper",
  models: [{ id: "large-v3", label: "Large v3", approxBytes: 3_100_000_000, installed: true }],
  ...over,
});
