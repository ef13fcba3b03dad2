// The transcription components as the core reports them, and the transcripts it answers.

export interface WhisperModelStatus {
  id: string;
  label: string;
  approxBytes: number;
  installed: boolean;
}

export interface WhisperStatus {
  binaryInstalled: boolean;
  installedVariant: string | null;
  vadInstalled: boolean;
  alignRuntimeInstalled: boolean;
  alignLangs: string[];
  whisperPath: string;
  models: WhisperModelStatus[];
}

export const EMPTY_WHISPER_STATUS: WhisperStatus = {
  binaryInstalled: false,
  installedVariant: null,
  vadInstalled: false,
  alignRuntimeInstalled: false,
  alignLangs: [],
  whisperPath: "",
  models: [],
};

/** "whisper://progress": one step of an install. */
export interface WhisperInstallProgress {
  step: string;
  phase: string;
  downloaded: number;
  total: number;
}

/** "whisper://transcribe". */
export interface TranscribeProgress {
  stage: "extracting" | "transcribing" | "done";
  percent: number;
}

export type ResourceUsage = "idle" | "medium" | "maximum";

export interface TranscriptWord {
  start: number;
  end: number;
  text: string;
}

export interface TranscriptSegment {
  start: number;
  end: number;
  text: string;
  words: TranscriptWord[];
}

export interface TranscriptResult {
  language: string;
  durationSeconds: number;
  segments: TranscriptSegment[];
}

/** The "options" of `transcribe_video`. */
export interface TranscribeOptions {
  sourceRel: string;
  model: string;
  language: string;
  wordTimestamps: boolean;
  useGpu: boolean;
  durationSeconds?: number;
  resourceUsage?: ResourceUsage;
  vad?: boolean;
  startSeconds?: number | null;
  endSeconds?: number | null;
}

/** None while idle; "binary", "uninstall", "align" or the id of the model being installed. */
export type WhisperBusy = null | "binary" | "uninstall" | "align" | string;

export interface TimeRange {
  start: number;
  end: number;
}
