import { errorText, invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { TranscribeOptions, TranscribeProgress, TranscriptResult, WhisperBusy, WhisperInstallProgress, WhisperStatus } from "./model";
import { transcribeProgress, whisperBusy, whisperError, whisperInstallProgress, whisperStatus } from "./store";

// One install or removal holds the busy marker for its whole run; the core refuses a second one anyway.
function runInstall(busy: Exclude<WhisperBusy, null>, call: () => Promise<unknown>): Promise<void> {
  whisperBusy.set(busy);
  whisperError.set(null);
  const ended = () => {
    whisperBusy.set(null);
    whisperInstallProgress.set(null);
  };
  return call().then(
    () => ended(),
    (error: unknown) => {
      ended();
      whisperError.set(errorText(error));
      return Promise.reject(error);
    },
  );
}

function logged(name: string, call: Promise<unknown>): Promise<void> {
  return call.then(
    () => undefined,
    (error: unknown) => console.error(`${name} failed`, error),
  );
}

export const installWhisperBinary = (variant: string) => runInstall("binary", () => invoke("install_whisper_binary", { variant }));
export const updateWhisperBinary = (variant: string) => runInstall("binary", () => invoke("update_whisper_binary", { variant }));
export const installWhisperModel = (id: string) => runInstall(id, () => invoke("install_whisper_model", { id }));
export const uninstallWhisper = () => runInstall("uninstall", () => invoke("uninstall_whisper"));
export const installAlignModel = (lang: string) => runInstall("align", () => invoke("install_align_model", { lang }));
export const removeWhisperModel = (id: string) => logged("remove_whisper_model", invoke("remove_whisper_model", { id }));
export const removeAlignModel = (lang: string) => logged("remove_align_model", invoke("remove_align_model", { lang }));
export const cancelTranscription = () => logged("cancel_transcription", invoke("cancel_transcription"));

/**
 * One transcription through the core. Its failure goes to the caller alone: the run shows it under its
 * button and a render-time run as a toast; the last error above the panel is the engine's and models'.
 */
export function transcribeVideo(options: TranscribeOptions): Promise<TranscriptResult> {
  return invoke<TranscriptResult>("transcribe_video", { options });
}

/** Forgets the last engine or model error, once it is no longer news. */
export const clearWhisperError = () => whisperError.set(null);

export interface WhisperApi {
  status: WhisperStatus;
  installProgress: WhisperInstallProgress | null;
  transcribeProgress: TranscribeProgress | null;
  busy: WhisperBusy;
  error: string | null;
  installBinary: (variant: string) => Promise<void>;
  updateBinary: (variant: string) => Promise<void>;
  installModel: (id: string) => Promise<void>;
  removeModel: (id: string) => Promise<void>;
  uninstallWhisper: () => Promise<void>;
  installAlign: (lang: string) => Promise<void>;
  removeAlign: (lang: string) => Promise<void>;
  transcribe: (options: TranscribeOptions) => Promise<TranscriptResult>;
  cancelTranscribe: () => Promise<void>;
  clearError: () => void;
}

export function useWhisper(): WhisperApi {
  return {
    status: useStore(whisperStatus),
    installProgress: useStore(whisperInstallProgress),
    transcribeProgress: useStore(transcribeProgress),
    busy: useStore(whisperBusy),
    error: useStore(whisperError),
    installBinary: installWhisperBinary,
    updateBinary: updateWhisperBinary,
    installModel: installWhisperModel,
    removeModel: removeWhisperModel,
    uninstallWhisper,
    installAlign: installAlignModel,
    removeAlign: removeAlignModel,
    transcribe: transcribeVideo,
    cancelTranscribe: cancelTranscription,
    clearError: clearWhisperError,
  };
}
