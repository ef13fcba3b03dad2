// The choices of a download or an import before anything starts: the quality
// list, the clips turned into start requests (last to first) and the first
// clip that cannot be cut.
import { coversWholeSource, validateClip, type Clip, type ClipProblem } from "../clips/model";

/** One entry of `list_formats`. */
export interface FormatOption {
  height: number;
  label: string;
}

/** Heights at or below this are downloaded without the heavier re-encode. */
export const HIGH_QUALITY_HEIGHT = 1080;

/** The heights from highest to lowest, without repeats or unusable entries. */
export function sortedFormats(formats: unknown): FormatOption[] {
  if (!Array.isArray(formats)) return [];
  const byHeight = new Map<number, FormatOption>();
  for (const entry of formats as Array<Partial<FormatOption>>) {
    const height = Number(entry?.height);
    if (!Number.isFinite(height) || height <= 0 || byHeight.has(height)) continue;
    byHeight.set(height, { height, label: typeof entry.label === "string" ? entry.label : "" });
  }
  return [...byHeight.values()].sort((a, b) => b.height - a.height);
}

/** The default height: the highest not above 1080, else the highest of all; none ("Melhor disponível") for an empty list. */
export function defaultHeight(formats: readonly FormatOption[]): number | null {
  if (formats.length === 0) return null;
  const heights = formats.map((format) => format.height);
  const usual = heights.filter((height) => height <= HIGH_QUALITY_HEIGHT);
  return usual.length > 0 ? Math.max(...usual) : Math.max(...heights);
}

/** How a height reads in the select: "720p", or the tool's own label with the height. */
export function formatLabel(format: FormatOption): { key: "plain" | "labelled"; height: number; label: string } {
  const plain = format.label === "" || format.label === `${format.height}p`;
  return { key: plain ? "plain" : "labelled", height: format.height, label: format.label };
}

export interface ClipFailure {
  /** Position in the list, from 0. */
  index: number;
  clipId: string;
  problem: ClipProblem;
}

/** The first clip of the list, in list order, that cannot be cut. */
export function firstInvalidClip(clips: readonly Clip[]): ClipFailure | null {
  for (let index = 0; index < clips.length; index += 1) {
    const problem = validateClip(clips[index]!);
    if (problem) return { index, clipId: clips[index]!.id, problem };
  }
  return null;
}

export interface ClipStart {
  clip: Clip;
  title: string;
  /** None when the clip covers the whole source. */
  cutStart: string | null;
  cutEnd: string | null;
}

/** What each clip sends, last clip first, so the first clip ends up newest in the library. */
export function clipStarts(clips: readonly Clip[], duration: number): ClipStart[] {
  return [...clips].reverse().map((clip) => {
    if (coversWholeSource(clip, duration)) return { clip, title: clip.name.trim(), cutStart: null, cutEnd: null };
    const start = clip.start.trim();
    const end = clip.end.trim();
    return { clip, title: clip.name.trim(), cutStart: start === "" ? null : start, cutEnd: end === "" ? null : end };
  });
}

/** The clip "Adicionar clipe" puts at the top: 10 % of the video (1 s at least) from the position, inside the video. */
export function addedClipRange(duration: number, position: number): { start: number; end: number } | null {
  if (!(duration > 0)) return null;
  const length = Math.min(duration, Math.max(1, duration * 0.1));
  const start = Math.max(0, Math.min(position, duration - length));
  return { start, end: start + length };
}

/** "file-" and 8 random base-36 characters. */
export function newFileId(): string {
  let id = "";
  while (id.length < 8) id += Math.random().toString(36).slice(2);
  return `file-${id.slice(0, 8)}`;
}
