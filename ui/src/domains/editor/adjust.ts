// The adjust step's cuts: clips of library items laid end to end at their
// speeds, split, removed, reordered, and turned into merge segments.
import { isHlsVod, type LibraryItem } from "../library/model";
import { formatTimeMs } from "./time";

export const ADJUST_SPEEDS = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4] as const;
/** The shortest part a split or an edge drag may leave, in source seconds. */
export const MIN_ADJUST_CLIP_SECONDS = 1;
/** The undo history of the clip list keeps this many steps. */
export const ADJUST_HISTORY_CAP = 200;
const SPLIT_MARGIN = 0.001;

export interface AdjustSource {
  itemId: string;
  sourceRel: string;
  title: string;
  durationSeconds: number | null;
  width: number | null;
  height: number | null;
  filesFolderId: string | null;
}

export interface AdjustClip {
  uid: string;
  itemId: string;
  sourceRel: string;
  title: string;
  filesFolderId: string | null;
  thumbnailUrl?: string;
  sourceDurationSeconds?: number;
  sourceWidth?: number;
  sourceHeight?: number;
  startSec: number;
  endSec: number;
  speed?: number;
  name?: string;
  color?: string;
}

export type AdjustResolution = "9:16" | "16:9";

const CLIP_COLORS = ["#f97316", "#22c55e", "#3b82f6", "#eab308", "#a855f7", "#ec4899", "#14b8a6", "#ef4444"];

export function newClipUid(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `clip-${Math.random().toString(36).slice(2)}${Date.now().toString(36)}`;
}

const positive = (value: number | null | undefined): number | undefined =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : undefined;

/** A clip of the whole source (0 s long while its duration is unknown). */
export function clipOfSource(source: AdjustSource, index = 0, thumbnailUrl?: string): AdjustClip {
  const duration = positive(source.durationSeconds);
  const width = positive(source.width);
  const height = positive(source.height);
  return {
    uid: newClipUid(),
    itemId: source.itemId,
    sourceRel: source.sourceRel,
    title: source.title,
    filesFolderId: source.filesFolderId,
    ...(thumbnailUrl ? { thumbnailUrl } : {}),
    ...(duration !== undefined ? { sourceDurationSeconds: duration } : {}),
    ...(width !== undefined ? { sourceWidth: width } : {}),
    ...(height !== undefined ? { sourceHeight: height } : {}),
    startSec: 0,
    endSec: duration ?? 0,
    color: CLIP_COLORS[index % CLIP_COLORS.length]!,
  };
}

export const sourceOfItem = (item: LibraryItem): AdjustSource => ({
  itemId: item.id,
  sourceRel: item.fileName ?? "",
  title: item.title,
  durationSeconds: item.durationSeconds ?? null,
  width: item.width ?? null,
  height: item.height ?? null,
  filesFolderId: item.filesFolderId ?? null,
});

export const speedOf = (clip: Pick<AdjustClip, "speed">): number =>
  typeof clip.speed === "number" && clip.speed > 0 ? clip.speed : 1;

export const outputLength = (clip: AdjustClip): number => Math.max(0, clip.endSec - clip.startSec) / speedOf(clip);

export const totalOutput = (clips: readonly AdjustClip[]): number => clips.reduce((sum, clip) => sum + outputLength(clip), 0);

/** Where each clip starts on the joined timeline. */
export function outputStarts(clips: readonly AdjustClip[]): number[] {
  const starts: number[] = [];
  let at = 0;
  for (const clip of clips) {
    starts.push(at);
    at += outputLength(clip);
  }
  return starts;
}

export const sameSource = (a: AdjustClip, b: AdjustClip): boolean =>
  a.sourceRel === b.sourceRel && (a.filesFolderId ?? null) === (b.filesFolderId ?? null);

/** The clip playing at output time t and the source time there; the last clip past the end. */
export function clipAtOutput(clips: readonly AdjustClip[], t: number): { index: number; sourceTime: number } | null {
  if (clips.length === 0) return null;
  const starts = outputStarts(clips);
  for (let i = 0; i < clips.length; i += 1) {
    const clip = clips[i]!;
    if (t < starts[i]! + outputLength(clip) || i === clips.length - 1) {
      const offset = Math.min(Math.max(0, t - starts[i]!), outputLength(clip));
      return { index: i, sourceTime: clip.startSec + offset * speedOf(clip) };
    }
  }
  return null;
}

/**
 * Splits the clip under output time t when both parts keep at least one source second; the new
 * second part is returned so it can be selected. Null when nothing changes.
 */
export function splitAtOutput(clips: readonly AdjustClip[], t: number): { clips: AdjustClip[]; created: AdjustClip } | null {
  const starts = outputStarts(clips);
  for (let i = 0; i < clips.length; i += 1) {
    const clip = clips[i]!;
    const from = starts[i]!;
    const to = from + outputLength(clip);
    if (!(t > from + SPLIT_MARGIN && t < to - SPLIT_MARGIN)) continue;
    const split = clip.startSec + (t - from) * speedOf(clip);
    if (split - clip.startSec < MIN_ADJUST_CLIP_SECONDS || clip.endSec - split < MIN_ADJUST_CLIP_SECONDS) return null;
    const { name: _name, ...rest } = clip;
    const created: AdjustClip = { ...rest, uid: newClipUid(), startSec: split };
    const next = [...clips];
    next.splice(i, 1, { ...clip, endSec: split }, created);
    return { clips: next, created };
  }
  return null;
}

/** Splits the clip of one source that holds source time t (segment mode). */
export function splitAtSource(clips: readonly AdjustClip[], t: number, sameAs: AdjustClip): { clips: AdjustClip[]; created: AdjustClip } | null {
  const index = clips.findIndex((clip) => sameSource(clip, sameAs) && t > clip.startSec + SPLIT_MARGIN && t < clip.endSec - SPLIT_MARGIN);
  if (index < 0) return null;
  const clip = clips[index]!;
  if (t - clip.startSec < MIN_ADJUST_CLIP_SECONDS || clip.endSec - t < MIN_ADJUST_CLIP_SECONDS) return null;
  const { name: _name, ...rest } = clip;
  const created: AdjustClip = { ...rest, uid: newClipUid(), startSec: t };
  const next = [...clips];
  next.splice(index, 1, { ...clip, endSec: t }, created);
  return { clips: next, created };
}

/** The list without the given clips; unchanged when nothing would be left. */
export function removeClips(clips: readonly AdjustClip[], uids: ReadonlySet<string>): AdjustClip[] {
  const kept = clips.filter((clip) => !uids.has(clip.uid));
  return kept.length === 0 || kept.length === clips.length ? [...clips] : kept;
}

/** Sets the speed of a clip, or of the whole selection when the clip is part of it. */
export function setClipSpeed(clips: readonly AdjustClip[], uid: string, speed: number, selected: ReadonlySet<string>): AdjustClip[] {
  const targets = selected.has(uid) ? selected : new Set([uid]);
  return clips.map((clip) => {
    if (!targets.has(clip.uid)) return clip;
    if (speed === 1) {
      const { speed: _speed, ...rest } = clip;
      return rest;
    }
    return { ...clip, speed };
  });
}

export function moveClip<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  if (from < 0 || from >= next.length || to < 0 || to >= next.length || from === to) return next;
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

export interface MergeSegment {
  sourceRel: string;
  start: string;
  end: string;
  speed?: number;
}

export function mergeSegment(clip: AdjustClip): MergeSegment {
  const speed = speedOf(clip);
  return {
    sourceRel: clip.sourceRel,
    start: formatTimeMs(clip.startSec),
    end: formatTimeMs(clip.endSec),
    ...(speed !== 1 ? { speed } : {}),
  };
}

/** "Título-ab12cd": the item title and the first six letters and digits of the uid. */
export function defaultSegmentName(clip: AdjustClip): string {
  return `${clip.title}-${clip.uid.replace(/[^a-z0-9]/gi, "").slice(0, 6).toLowerCase()}`;
}

export const segmentTitle = (clip: AdjustClip): string => clip.name?.trim() || defaultSegmentName(clip);

/** The joined render's title: the typed name, the item's title, the first clip's, or "Edição". */
export function joinedTitle(typed: string, itemTitle: string, clips: readonly AdjustClip[], fallback: string): string {
  return typed.trim() || itemTitle.trim() || clips[0]?.title.trim() || fallback;
}

/** The size of the first clip that knows it. */
export function firstSize(clips: readonly AdjustClip[]): { width: number; height: number } | null {
  const clip = clips.find((c) => c.sourceWidth && c.sourceHeight);
  return clip ? { width: clip.sourceWidth!, height: clip.sourceHeight! } : null;
}

/** Items that may join: complete, with a file, not HLS, of the clips' size when one is known. */
export function joinableItems(items: readonly LibraryItem[], clips: readonly AdjustClip[], query = ""): LibraryItem[] {
  const size = firstSize(clips);
  const text = query.trim().toLowerCase();
  return items.filter((item) => {
    if (item.status !== "complete" || !item.fileName || isHlsVod(item)) return false;
    if (size && item.width && item.height && (item.width !== size.width || item.height !== size.height)) return false;
    return text === "" || item.title.toLowerCase().includes(text);
  });
}

/** The clips of one source in start order, with the bounds one of them may move in. */
export function edgeBounds(clips: readonly AdjustClip[], uid: string): { low: number; high: number } | null {
  const clip = clips.find((c) => c.uid === uid);
  if (!clip) return null;
  const duration = clip.sourceDurationSeconds ?? Number.POSITIVE_INFINITY;
  let low = 0;
  let high = duration;
  for (const other of clips) {
    if (other.uid === uid || !sameSource(other, clip)) continue;
    if (other.endSec <= clip.startSec + 1e-9) low = Math.max(low, other.endSec);
    else if (other.startSec >= clip.endSec - 1e-9) high = Math.min(high, other.startSec);
  }
  return { low, high };
}

/** A new start or end of a clip, kept 1 s long, inside its source and clear of its neighbours. */
export function setClipEdge(clips: readonly AdjustClip[], uid: string, edge: "start" | "end", t: number): AdjustClip[] {
  const bounds = edgeBounds(clips, uid);
  if (!bounds || !Number.isFinite(t)) return [...clips];
  return clips.map((clip) => {
    if (clip.uid !== uid) return clip;
    if (edge === "start") {
      const startSec = Math.min(Math.max(t, bounds.low), clip.endSec - MIN_ADJUST_CLIP_SECONDS);
      return startSec < bounds.low ? clip : { ...clip, startSec };
    }
    const endSec = Math.max(Math.min(t, bounds.high), clip.startSec + MIN_ADJUST_CLIP_SECONDS);
    return endSec > bounds.high ? clip : { ...clip, endSec };
  });
}

/** Moves a clip as a window of fixed length within the same bounds. */
export function moveClipWindow(clips: readonly AdjustClip[], uid: string, start: number): AdjustClip[] {
  const bounds = edgeBounds(clips, uid);
  if (!bounds) return [...clips];
  return clips.map((clip) => {
    if (clip.uid !== uid) return clip;
    const length = clip.endSec - clip.startSec;
    const startSec = Math.min(Math.max(start, bounds.low), bounds.high - length);
    return startSec < bounds.low ? clip : { ...clip, startSec, endSec: startSec + length };
  });
}

/**
 * A new segment in the source of `like`: in the free gap at the playhead, else the next gap, else
 * the last one; min(max(1, 10 % of the source), gap) long. Null when no gap has a second free.
 */
export function addSegment(clips: readonly AdjustClip[], like: AdjustClip, playhead: number): AdjustClip | null {
  const duration = like.sourceDurationSeconds ?? 0;
  const own = clips.filter((clip) => sameSource(clip, like)).sort((a, b) => a.startSec - b.startSec);
  const gaps: { start: number; end: number }[] = [];
  let at = 0;
  for (const clip of own) {
    if (clip.startSec > at) gaps.push({ start: at, end: clip.startSec });
    at = Math.max(at, clip.endSec);
  }
  if (duration > at) gaps.push({ start: at, end: duration });
  const roomy = gaps.filter((gap) => gap.end - gap.start >= MIN_ADJUST_CLIP_SECONDS);
  const gap = roomy.find((g) => playhead >= g.start && playhead < g.end) ?? roomy.find((g) => g.start >= playhead) ?? roomy[roomy.length - 1];
  if (!gap) return null;
  const length = Math.min(Math.max(1, 0.1 * duration), gap.end - gap.start);
  let startSec = Math.max(gap.start, playhead);
  if (startSec + length > gap.end) startSec = gap.end - length;
  const { name: _name, speed: _speed, ...rest } = like;
  return { ...rest, uid: newClipUid(), startSec, endSec: startSec + length };
}
