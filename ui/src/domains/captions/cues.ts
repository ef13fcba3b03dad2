// What the caption preview shows at a moment; the chunks are the rasterizer's own (`buildCues`).
import { buildCues, type Cue } from "../captionFrames/timing";
import type { TranscriptResult, TranscriptSegment } from "../whisper/model";

export { buildCues, type Cue };

export const CAPTION_HOLD_S = 0.3;
export const CAPTION_SYNC_OFFSET_MS = 0;
export const SAMPLE_CAPTION_DURATION = 3.6;

export interface CueShown {
  cue: Cue;
  /** Index in the cue of the spoken word; -1 before the first. */
  active: number;
}

/** The last index whose start is ≤ t (-1 none): the cues are sorted by start. */
function lastStartedAt<T extends { start: number }>(list: readonly T[], t: number): number {
  let low = 0;
  let high = list.length - 1;
  let found = -1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (list[mid]!.start <= t) {
      found = mid;
      low = mid + 1;
    } else high = mid - 1;
  }
  return found;
}

/**
 * The cue on screen at the playhead: shown from its start until its end plus the hold, cut short by
 * the next cue's start. Paused between cues, the nearest earlier one stays.
 */
export function cueAt(cues: readonly Cue[], playhead: number, paused = false): CueShown | null {
  const t = playhead - CAPTION_SYNC_OFFSET_MS / 1000;
  const index = lastStartedAt(cues, t);
  if (index < 0) return null;
  const cue = cues[index]!;
  const next = cues[index + 1];
  const until = Math.min(cue.end + CAPTION_HOLD_S, next ? next.start : Infinity);
  if (!(t < until) && !paused) return null;
  let active = -1;
  cue.words.forEach((word, i) => {
    if (word.start <= t) active = i;
  });
  return { cue, active };
}

/** Without word times: the text of the last segment started. */
export function segmentTextAt(segments: readonly TranscriptSegment[], t: number): string | null {
  const index = lastStartedAt(segments, t);
  return index < 0 ? null : segments[index]!.text;
}

/** The sample the render mode styles: the words spread evenly over the sample's length. */
export function sampleTranscript(text: string): TranscriptResult {
  const words = text.split(/\s+/).filter((w) => w !== "");
  const each = SAMPLE_CAPTION_DURATION / Math.max(1, words.length);
  const timed = words.map((word, i) => ({ start: i * each, end: (i + 1) * each, text: word }));
  return {
    language: "pt",
    durationSeconds: SAMPLE_CAPTION_DURATION,
    segments: timed.length ? [{ start: 0, end: SAMPLE_CAPTION_DURATION, text: words.join(" "), words: timed }] : [],
  };
}

/** The sample's looping clock, rounded to a tenth of a second. */
export const sampleTimeAt = (elapsed: number): number => Math.round((elapsed % SAMPLE_CAPTION_DURATION) * 10) / 10;
