// The edit flow's steps between the adjust step and the editor: what a
// confirm leads to, the compile of several cuts into one source, and the
// generation check that drops answers of a flow the user already left.
import { fileUrl } from "../../core/shell";
import type { Folder } from "../folders/model";
import { resolveItemFilePath, type LibraryItem } from "../library/model";
import { mergeSegment, speedOf, type AdjustClip, type AdjustResolution } from "./adjust";
import type { OutputMode } from "./scenes";

export type FlowStep = "adjust" | "preparing" | "editor";

export interface Trim {
  trimStart: number;
  trimEnd: number;
}

export type ConfirmPlan = { kind: "direct"; outputMode: OutputMode; trim: Trim } | { kind: "compile"; outputMode: OutputMode };

/** One clip at speed 1 is edited on the item's own file; anything else is compiled first. */
export function confirmPlan(clips: readonly AdjustClip[], resolution: AdjustResolution): ConfirmPlan {
  const outputMode: OutputMode = resolution === "16:9" ? "original" : "9:16";
  const only = clips.length === 1 ? clips[0]! : null;
  if (only && speedOf(only) === 1) return { kind: "direct", outputMode, trim: { trimStart: only.startSec, trimEnd: only.endSec } };
  return { kind: "compile", outputMode };
}

export interface CompiledAnswer {
  rel: string;
  durationSeconds?: number;
  width?: number | null;
  height?: number | null;
}

export type CompileOutcome = { kind: "done"; answer: CompiledAnswer } | { kind: "failed"; error: string } | { kind: "stale" };

/**
 * Compiles the clips into one source. When the flow moved on meanwhile (`isCurrent` turned false)
 * the answer is dropped: a compiled file is removed, a failure is not reported.
 */
export async function compileClips(
  clips: readonly AdjustClip[],
  isCurrent: () => boolean,
  commands: { compile(segments: unknown[]): Promise<unknown>; cleanup(rel: string): Promise<void> },
): Promise<CompileOutcome> {
  let answer: CompiledAnswer;
  try {
    answer = (await commands.compile(clips.map(mergeSegment))) as CompiledAnswer;
  } catch (error) {
    return isCurrent() ? { kind: "failed", error: typeof error === "string" ? error : String(error) } : { kind: "stale" };
  }
  if (!isCurrent()) {
    if (answer?.rel) commands.cleanup(answer.rel).catch((error: unknown) => console.error("cleanup_editor_source failed", error));
    return { kind: "stale" };
  }
  return { kind: "done", answer };
}

/** Percent shown while preparing: rounded, never moving backwards. */
export const nextPercent = (shown: number, reported: unknown): number => {
  const value = typeof reported === "number" && Number.isFinite(reported) ? Math.round(Math.min(100, Math.max(0, reported))) : shown;
  return Math.max(shown, value);
};

/** A loadable URL of a file of an item (or of the content folder), versioned so a replaced file reloads. */
export function mediaUrl(
  file: { rel: string; filesFolderId: string | null },
  version: string,
  contentPath: string,
  folders: readonly Folder[] | null,
): string | null {
  const path = resolveItemFilePath({ filesFolderId: file.filesFolderId }, file.rel, contentPath, folders);
  return path === null ? null : `${fileUrl(path)}?v=${encodeURIComponent(version)}`;
}

export const itemVersion = (item: Pick<LibraryItem, "id" | "date"> | undefined, fallback: string): string =>
  item ? `${item.id}-${item.date}` : fallback;
