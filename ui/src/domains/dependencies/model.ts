import { formatMb, percentOf } from "../../lib/format";

/** Answer of `get_dependencies_status` and payload of "dependencies://status". */
export interface DependencyStatus {
  ytdlp: boolean;
  ffmpeg: boolean;
  deno: boolean;
  toolsPath: string;
  ffmpegPinned: boolean;
  ffmpegVersion: string;
}

export type InstallStep = "ffmpeg" | "ytdlp" | "deno";
export type InstallPhase = "download" | "extract" | "done";

/** Payload of "dependencies://progress". */
export interface InstallProgress {
  step: InstallStep;
  phase: InstallPhase;
  downloaded: number;
  total: number;
}

export type ToolName = "yt-dlp" | "ffmpeg" | "deno";

// Outside the shell the tools count as present, so pages open without the dialog.
export const OUTSIDE_SHELL_STATUS: DependencyStatus = {
  ytdlp: true,
  ffmpeg: true,
  deno: true,
  toolsPath: "",
  ffmpegPinned: true,
  ffmpegVersion: "",
};

/** True when a tool is missing or ffmpeg is another build than the pinned one. */
export const toolsMissing = (status: DependencyStatus): boolean =>
  !status.ffmpeg || !status.ytdlp || !status.deno || !status.ffmpegPinned;

export type ToolState = "installed" | "otherBuild" | "notInstalled";

export interface ToolRow {
  key: InstallStep;
  state: ToolState;
}

export function toolRows(status: DependencyStatus | null): ToolRow[] {
  const state = (installed: boolean | undefined): ToolState => (installed ? "installed" : "notInstalled");
  return [
    { key: "ffmpeg", state: status?.ffmpeg ? (status.ffmpegPinned ? "installed" : "otherBuild") : "notInstalled" },
    { key: "ytdlp", state: state(status?.ytdlp) },
    { key: "deno", state: state(status?.deno) },
  ];
}

export const STEP_LABELS: Record<InstallStep, string> = { ffmpeg: "FFmpeg", ytdlp: "yt-dlp", deno: "Deno" };

export const stepLabel = (step: string): string =>
  step === "ffmpeg" ? STEP_LABELS.ffmpeg : step === "deno" ? STEP_LABELS.deno : STEP_LABELS.ytdlp;

/** "1.0 MB / 2.0 MB (50%)", or null when the total is unknown. */
export function progressAmount(progress: InstallProgress): string | null {
  if (!(progress.total > 0)) return null;
  const percent = percentOf(progress.downloaded, progress.total);
  return `${formatMb(progress.downloaded)} / ${formatMb(progress.total)} (${percent}%)`;
}
