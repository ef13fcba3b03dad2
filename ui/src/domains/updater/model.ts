import { percentOf } from "../../lib/format";

export type UpdaterPhase = "idle" | "checking" | "available" | "downloading" | "ready" | "up-to-date" | "error";

/** Answer of `updater_get_state` and payload of "updater://state-changed". */
export interface UpdaterStatus {
  status: UpdaterPhase;
  currentVersion: string;
  availableVersion: string | null;
  progress: { downloaded: number; total: number } | null;
  error: string | null;
  blockAtLaunch: boolean;
}

/** Answer of `updater_release_notes`. */
export interface ReleaseNotes {
  version: string;
  notesPt: string;
  notesEn: string;
}

export const IDLE_UPDATER: UpdaterStatus = {
  status: "idle",
  currentVersion: "0.0.0",
  availableVersion: null,
  progress: null,
  error: null,
  blockAtLaunch: false,
};

/** How long the splash waits for a first real updater status. */
export const UPDATER_VALIDATION_MS = 8000;

export const updaterSettled = (status: UpdaterStatus): boolean =>
  status.status !== "idle" && status.status !== "checking";

/** The page is replaced by the update gate while this holds. */
export const gateShown = (status: UpdaterStatus): boolean => status.blockAtLaunch && status.status !== "up-to-date";

export type GateMode = "ready" | "error" | "downloading" | "required";

export function gateMode(status: UpdaterStatus): GateMode {
  if (status.status === "ready") return "ready";
  if (status.status === "error") return "error";
  if (status.status === "downloading") return "downloading";
  return "required";
}

/** The download's share as a whole percentage, or null when its size is unknown. */
export function downloadPercent(status: UpdaterStatus): number | null {
  const progress = status.progress;
  if (!progress || !(progress.total > 0)) return null;
  return percentOf(progress.downloaded, progress.total);
}

/**
 * The notes to show for the version on offer, in the page's language with the
 * other one as a stand-in; empty when there is nothing to show.
 */
export function pickNotes(notes: ReleaseNotes | null, availableVersion: string | null, language: string): string {
  if (!notes || availableVersion === null || notes.version !== availableVersion) return "";
  const pt = typeof notes.notesPt === "string" ? notes.notesPt : "";
  const en = typeof notes.notesEn === "string" ? notes.notesEn : "";
  const text = language.startsWith("pt") ? pt || en : en || pt;
  return text.trim() === "" ? "" : text;
}
