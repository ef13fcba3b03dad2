// The clip cut list shared by every screen that cuts one source into named
// clips: the time syntax, validation, edge marks and the paste-a-list parser.
// A clip is only a description; its times stay the texts the user typed.

export interface Clip {
  id: string;
  name: string;
  /** Empty: from the beginning. */
  start: string;
  /** Empty: to the end. */
  end: string;
}

export const MIN_CLIP_SECONDS = 1;

function randomBytes(count: number): Uint8Array {
  const bytes = new Uint8Array(count);
  if (typeof crypto !== "undefined" && typeof crypto.getRandomValues === "function") crypto.getRandomValues(bytes);
  else for (let i = 0; i < count; i += 1) bytes[i] = Math.floor(Math.random() * 256);
  return bytes;
}

const hex4 = () => [...randomBytes(2)].map((byte) => byte.toString(16).padStart(2, "0")).join("");

export function newClipId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `clip-${Math.random().toString(36).slice(2)}${Math.random().toString(36).slice(2)}`;
}

/** "clip-" and four hexadecimal digits. */
export const generateClipName = (): string => `clip-${hex4()}`;

/** True for a name made by `generateClipName`, not typed by the user. */
export const isAutoClipName = (name: string): boolean => /^clip-[0-9a-f]{4}$/i.test(name.trim());

/** The default recording name: "live-" and four hexadecimal digits. */
export const generateLiveName = (): string => `live-${hex4()}`;

export const newClip = (): Clip => ({ id: newClipId(), name: generateClipName(), start: "", end: "" });

const FRACTION = "(\\.\\d+)?";
const SECONDS_ONLY = new RegExp(`^(\\d+)${FRACTION}$`);
const MINUTES_SECONDS = new RegExp(`^(\\d+):([0-5]?\\d)${FRACTION}$`);
const HOURS_MINUTES_SECONDS = new RegExp(`^(\\d+):([0-5]?\\d):([0-5]?\\d)${FRACTION}$`);

/** "90", "90.5", "5:07.25", "1:00:00.5" → seconds; null for anything else (and for an empty text). */
export function parseTimeToSeconds(text: string): number | null {
  const value = text.trim();
  if (value === "") return null;
  const fraction = (part: string | undefined) => (part ? Number(`0${part}`) : 0);
  let match = SECONDS_ONLY.exec(value);
  if (match) return Number(match[1]) + fraction(match[2]);
  match = MINUTES_SECONDS.exec(value);
  if (match) return Number(match[1]) * 60 + Number(match[2]) + fraction(match[3]);
  match = HOURS_MINUTES_SECONDS.exec(value);
  if (match) return Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3]) + fraction(match[4]);
  return null;
}

const pad2 = (n: number) => String(n).padStart(2, "0");

function hms(wholeSeconds: number): string {
  const hours = Math.floor(wholeSeconds / 3600);
  const minutes = Math.floor((wholeSeconds % 3600) / 60);
  return `${pad2(hours)}:${pad2(minutes)}:${pad2(wholeSeconds % 60)}`;
}

const nonNegative = (seconds: number) => (Number.isFinite(seconds) ? Math.max(0, seconds) : 0);

/** Whole seconds as "00:01:30" (hours beyond 99 take more digits). */
export const fmtTime = (seconds: number): string => hms(Math.floor(nonNegative(seconds)));

/** As `fmtTime`, with ".mmm" when the value has milliseconds. */
export function fmtTimePrecise(seconds: number): string {
  const millis = Math.round(nonNegative(seconds) * 1000);
  const rest = millis % 1000;
  const whole = hms(Math.floor(millis / 1000));
  return rest === 0 ? whole : `${whole}.${String(rest).padStart(3, "0")}`;
}

export type ClipProblem =
  | "content.cut.nameRequired"
  | "content.cut.invalidFormat"
  | "content.cut.startBeforeEnd"
  | "content.cut.tooShort";

/** The translation key of the clip's first problem, or null for a valid clip. */
export function validateClip(clip: Pick<Clip, "name" | "start" | "end">): ClipProblem | null {
  if (clip.name.trim() === "") return "content.cut.nameRequired";
  const hasStart = clip.start.trim() !== "";
  const hasEnd = clip.end.trim() !== "";
  const start = parseTimeToSeconds(clip.start);
  const end = parseTimeToSeconds(clip.end);
  if ((hasStart && (start === null || start < 0)) || (hasEnd && (end === null || end <= 0))) {
    return "content.cut.invalidFormat";
  }
  if (start !== null && end !== null) {
    if (end <= start) return "content.cut.startBeforeEnd";
    if (end - start < MIN_CLIP_SECONDS) return "content.cut.tooShort";
  }
  return null;
}

/** Both times parse and the end comes after the start. */
export function clipRange(clip: Pick<Clip, "start" | "end">): { start: number; end: number } | null {
  const start = parseTimeToSeconds(clip.start);
  const end = parseTimeToSeconds(clip.end);
  return start !== null && end !== null && end > start ? { start, end } : null;
}

export type ClipEdge = "start" | "end";

/**
 * Sets one edge of the clip at `t`. When the new edge would cross the other
 * one, the clip keeps its length (1 s when it has none) and moves instead.
 */
export function markClipEdge<T extends Clip>(
  clip: T,
  edge: ClipEdge,
  t: number,
  duration = 0,
  format: (seconds: number) => string = fmtTime,
): T {
  const known = duration > 0;
  const at = known ? Math.min(Math.max(t, 0), duration) : Math.max(t, 0);
  const start = parseTimeToSeconds(clip.start);
  const end = parseTimeToSeconds(clip.end);
  const length = start !== null && end !== null && end > start ? end - start : MIN_CLIP_SECONDS;

  if (edge === "start") {
    if (end === null || at <= end - MIN_CLIP_SECONDS) return { ...clip, start: format(at) };
    let newStart = at;
    let newEnd = at + length;
    if (known && newEnd > duration) {
      newEnd = duration;
      newStart = Math.max(0, duration - length);
    }
    if (newEnd - newStart < MIN_CLIP_SECONDS) newStart = Math.max(0, newEnd - MIN_CLIP_SECONDS);
    return { ...clip, start: format(newStart), end: format(newEnd) };
  }

  if (start === null || at >= start + MIN_CLIP_SECONDS) return { ...clip, end: format(at) };
  let newEnd = at;
  let newStart = at - length;
  if (newStart < 0) {
    newStart = 0;
    newEnd = length;
  }
  if (known && newEnd > duration) newEnd = duration;
  if (newEnd - newStart < MIN_CLIP_SECONDS) newEnd = newStart + MIN_CLIP_SECONDS;
  return { ...clip, start: format(newStart), end: format(newEnd) };
}

/** The clip spans the whole source (give or take its rounding), so it is sent without a cut. */
export function coversWholeSource(clip: Pick<Clip, "start" | "end">, duration: number): boolean {
  if (!(duration > 0)) return false;
  const start = clip.start.trim() === "" ? 0 : parseTimeToSeconds(clip.start);
  const end = clip.end.trim() === "" ? duration : parseTimeToSeconds(clip.end);
  if (start === null || end === null) return false;
  return start <= 0.05 && end >= duration - 1.05;
}

/** Number of each clip (1, 2, … by start time; clips without a valid range last, ties in list order). */
export function clipLaneNumbers(clips: readonly Clip[]): Map<string, number> {
  const keyed = clips.map((clip, index) => ({ clip, index, range: clipRange(clip) }));
  keyed.sort((a, b) => {
    if (a.range && b.range) return a.range.start - b.range.start || a.index - b.index;
    if (a.range) return -1;
    if (b.range) return 1;
    return a.index - b.index;
  });
  return new Map(keyed.map((entry, position) => [entry.clip.id, position + 1]));
}

const LIST_TIME = "\\d+(?::\\d+){0,2}(?:\\.\\d+)?";
const LIST_LINE = new RegExp(`^(.+?)\\s*:\\s+(${LIST_TIME})\\s*[-\u2013\u2014]\\s*(${LIST_TIME})$`);

export interface ParsedClipList {
  parsed: Clip[];
  skipped: number;
}

/**
 * One clip per line: "name: start - end", or a line of plain words for a clip
 * of the whole video. Empty lines and "#" comments are skipped; a line whose
 * times do not parse is skipped and counted.
 */
export function parseClipList(text: string): ParsedClipList {
  const parsed: Clip[] = [];
  let skipped = 0;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === "" || line.startsWith("#")) continue;
    const match = LIST_LINE.exec(line);
    if (!match) {
      parsed.push({ id: newClipId(), name: line, start: "", end: "" });
      continue;
    }
    const [, name, start, end] = match as unknown as [string, string, string, string];
    if (parseTimeToSeconds(start) === null || parseTimeToSeconds(end) === null) {
      skipped += 1;
      continue;
    }
    parsed.push({ id: newClipId(), name: name.trim(), start, end });
  }
  return { parsed, skipped };
}

/** The screen's list after a paste: the new clips first; a single blank clip is replaced. */
export function addPastedClips(current: readonly Clip[], pasted: readonly Clip[]): Clip[] {
  const blank = current.length === 1 && current.every((clip) => clip.name === "" && clip.start === "" && clip.end === "");
  return blank ? [...pasted] : [...pasted, ...current];
}

/** The list after removing a clip (never the last one) and the clip to select next. */
export function removeClip(clips: readonly Clip[], id: string): { clips: Clip[]; selectedId: string | null } {
  const index = clips.findIndex((clip) => clip.id === id);
  if (index < 0) return { clips: [...clips], selectedId: null };
  if (clips.length <= 1) return { clips: [...clips], selectedId: id };
  const rest = clips.filter((clip) => clip.id !== id);
  const next = rest[index] ?? rest[index - 1] ?? null;
  return { clips: rest, selectedId: next?.id ?? null };
}
