// Words into cues, cues into frame spans with their animation states, and the
// key that makes equal looks share one picture. Pure: no canvas here.
import { DEFAULT_POSITION, type CaptionKeyframe, type CaptionSegment, type CaptionStyle, type CaptionWord, type RainbowMode } from "./model";

export interface Cue {
  words: CaptionWord[];
  start: number;
  end: number;
  /** Index of the cue's first word among all words. */
  offset: number;
}

/** A frame to draw: its span, which word speaks (-1 none) and the animation state. */
export interface PlannedFrame {
  start: number;
  end: number;
  cue: number;
  active: number;
  x: number;
  y: number;
  entrance: number;
  wordProgress: number;
}

const GAP_CLOSES = 0.6;
const HOLD = 0.3;
const ENTRANCE = 0.25;
const WORD_ANIM = 0.18;
const STEP = 0.045;
const MAX_STEPS = 8;
const MIN_SPAN = 0.02;
const EPS = 0.005;
/** The caption sync offset; the editor has none to set. */
const SYNC_OFFSET = 0;

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

export function allWords(segments: readonly CaptionSegment[]): CaptionWord[] {
  const words: CaptionWord[] = [];
  for (const segment of segments ?? []) {
    for (const word of segment?.words ?? []) {
      if (word && Number.isFinite(word.start) && Number.isFinite(word.end) && typeof word.text === "string" && word.text.trim() !== "") {
        words.push(word);
      }
    }
  }
  return words.sort((a, b) => a.start - b.start);
}

export function buildCues(words: readonly CaptionWord[], wordsPerChunk: number): Cue[] {
  const sorted = [...words].sort((a, b) => a.start - b.start);
  const n = Math.max(1, Math.floor(Number.isFinite(wordsPerChunk) ? wordsPerChunk : 1));
  const cues: Cue[] = [];
  let current: CaptionWord[] = [];
  let offset = 0;
  sorted.forEach((word, i) => {
    current.push(word);
    const next = sorted[i + 1];
    if (current.length >= n || !next || next.start - word.end > GAP_CLOSES) {
      cues.push({ words: current, start: current[0]!.start, end: word.end, offset });
      offset += current.length;
      current = [];
    }
  });
  return cues;
}

function positionAt(keyframes: readonly CaptionKeyframe[], time: number): { x: number; y: number } {
  if (!keyframes?.length) return DEFAULT_POSITION;
  let found = keyframes[0]!;
  for (const key of keyframes) if (key.time <= time) found = key;
  return { x: found.x, y: found.y };
}

/** The frames of every cue, in time order. */
export function planCaptionFrames(cues: readonly Cue[], style: CaptionStyle, keyframes: readonly CaptionKeyframe[], highlight: boolean): PlannedFrame[] {
  const frames: PlannedFrame[] = [];
  const entranceOn = !!style.animEntrance;
  const wordOn = !!style.animWord;
  cues.forEach((cue, c) => {
    const next = cues[c + 1];
    const holdEnd = next ? Math.min(cue.end + HOLD, next.start) : cue.end + HOLD;
    const ranges: { a: number; b: number; active: number }[] = highlight
      ? cue.words.map((word, i) => ({ a: Math.max(word.start, cue.start), b: cue.words[i + 1]?.start ?? holdEnd, active: i }))
      : [{ a: cue.start, b: holdEnd, active: -1 }];
    for (const { a, b, active } of ranges) {
      const end = Math.max(a + MIN_SPAN, Math.min(b, holdEnd));
      const { x, y } = positionAt(keyframes, a);
      const frame = (start: number, stop: number, entrance: number, wordProgress: number) =>
        frames.push({
          start: Math.max(0, start + SYNC_OFFSET),
          end: Math.max(MIN_SPAN, stop + SYNC_OFFSET),
          cue: c,
          active,
          x,
          y,
          entrance,
          wordProgress,
        });
      const wanted = Math.max(entranceOn ? cue.start + ENTRANCE : -Infinity, wordOn && active >= 0 ? a + WORD_ANIM : -Infinity);
      const animEnd = Math.min(end, wanted);
      if (!(animEnd > a + EPS)) {
        frame(a, end, 1, 1);
        continue;
      }
      const span = animEnd - a;
      const steps = Math.min(MAX_STEPS, Math.max(1, Math.round(span / STEP)));
      for (let i = 0; i < steps; i++) {
        const s0 = a + (span * i) / steps;
        const s1 = i === steps - 1 ? animEnd : a + (span * (i + 1)) / steps;
        const middle = (s0 + s1) / 2;
        frame(s0, s1, entranceOn ? clamp01((middle - cue.start) / ENTRANCE) : 1, wordOn ? clamp01((middle - a) / WORD_ANIM) : 1);
      }
      if (end - animEnd > EPS) frame(animEnd, end, 1, 1);
    }
  });
  return frames;
}

/** Frames with equal keys look the same and share one picture. */
export function frameKey(frame: PlannedFrame, cue: Cue, style: CaptionStyle): string {
  return JSON.stringify([
    frame.active,
    frame.x.toFixed(4),
    frame.y.toFixed(4),
    frame.entrance.toFixed(3),
    frame.wordProgress.toFixed(3),
    style.highlightRainbow ? cue.offset : null,
    cue.words.map((word) => word.text),
  ]);
}

const PALETTE = ["#ff3b30", "#ff9500", "#ffcc00", "#34c759", "#00c7be", "#0a84ff", "#bf5af2", "#ff2d55"];

export function rainbowColorAt(index: number, mode: RainbowMode | undefined, custom: readonly string[] | undefined): string {
  const i = Math.max(0, Math.floor(index));
  if (mode === "custom" && custom && custom.length > 0) return custom[i % custom.length]!;
  if (mode === "spectrum") return `hsl(${(30 * i) % 360} 100% 55%)`;
  return PALETTE[i % PALETTE.length]!;
}

/** Spoken-word size factor of the bounce at progress p. */
export function bounceScale(p: number): number {
  if (p >= 1) return 1;
  const q = 1 - (1 - Math.max(0, p)) ** 3;
  return q < 0.6 ? 0.8 + (0.38 * q) / 0.6 : 1.18 - (0.18 * (q - 0.6)) / 0.4;
}

/** Scale of the pop entrance at t (an overshooting ease-out). */
export function popScale(t: number): number {
  return 0.4 + 0.6 * (1 + 2.70158 * (t - 1) ** 3 + 1.70158 * (t - 1) ** 2);
}

/** How far the slide entrance moves the line down at t, for size c. */
export function slideDrop(t: number, c: number): number {
  return (1 - (1 - (1 - t) ** 3)) * c * 0.5;
}
