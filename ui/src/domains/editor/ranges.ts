// Time windows on the editor's lanes: where a new layer, track or volume range
// goes, how a dragged range stops at its neighbours, and the magnet.

export interface TimeWindow {
  startSeconds: number;
  endSeconds: number;
}

export const MIN_WINDOW = 0.5;
export const SNAP_PX = 8;

/** Gaps between the windows (sorted by start) over [0, duration]. */
function gapsOf(ranges: readonly TimeWindow[], duration: number): [number, number][] {
  const sorted = [...ranges].sort((a, b) => a.startSeconds - b.startSeconds);
  const gaps: [number, number][] = [];
  let cursor = 0;
  for (const range of sorted) {
    if (range.startSeconds > cursor) gaps.push([cursor, Math.min(range.startSeconds, duration)]);
    cursor = Math.max(cursor, range.endSeconds);
  }
  if (cursor < duration) gaps.push([cursor, duration]);
  return gaps.filter(([a, b]) => b > a);
}

/**
 * A window of at most `length` in the free gap at `at` (else the next gap, else the longest);
 * null when that gap is shorter than the minimum or the duration is unknown.
 */
export function placeRange(ranges: readonly TimeWindow[], duration: number, at: number, length: number): TimeWindow | null {
  if (!(duration > 0) || !Number.isFinite(duration)) return null;
  const gaps = gapsOf(ranges, duration);
  const t = Number.isFinite(at) ? at : 0;
  const gap =
    gaps.find(([a, b]) => t >= a && t < b) ??
    gaps.find(([a]) => a > t) ??
    gaps.reduce<[number, number] | undefined>((best, g) => (!best || g[1] - g[0] > best[1] - best[0] ? g : best), undefined);
  if (!gap || gap[1] - gap[0] < MIN_WINDOW) return null;
  const span = Math.min(length, gap[1] - gap[0]);
  let start = Math.max(gap[0], t);
  if (start + span > gap[1]) start = gap[1] - span;
  return { startSeconds: start, endSeconds: start + span };
}

/** A new volume range at t: up to 5 % of the edit (at least the minimum). */
export const buildRangeAt = (ranges: readonly TimeWindow[], duration: number, t: number): TimeWindow | null =>
  placeRange(ranges, duration, t, Math.max(MIN_WINDOW, 0.05 * duration));

/** The window of a new layer at `at`: a tenth of the edit (at least the minimum), beside nothing. */
export const layerWindowAt = (duration: number, at: number): TimeWindow | null => placeRange([], duration, at, Math.max(MIN_WINDOW, 0.1 * duration));

/** The limits a range may move in: the previous range's end and the next one's start. */
function neighbours(ranges: readonly TimeWindow[], index: number, duration: number): [number, number] {
  const self = ranges[index]!;
  let low = 0;
  let high = duration;
  ranges.forEach((other, i) => {
    if (i === index) return;
    if (other.endSeconds <= self.startSeconds + 1e-9) low = Math.max(low, other.endSeconds);
    if (other.startSeconds >= self.endSeconds - 1e-9) high = Math.min(high, other.startSeconds);
  });
  return [low, high];
}

/** A range moved to start at `start`, keeping its length and stopping at its neighbours. */
export function moveRangeTo<R extends TimeWindow>(ranges: readonly R[], index: number, start: number, duration: number): R[] {
  const self = ranges[index];
  if (!self) return [...ranges];
  const [low, high] = neighbours(ranges, index, duration);
  const length = self.endSeconds - self.startSeconds;
  const from = Math.min(Math.max(start, low), Math.max(low, high - length));
  return ranges.map((range, i) => (i === index ? { ...range, startSeconds: from, endSeconds: from + length } : range));
}

/** One edge of a range dragged to `time`, kept the minimum long and inside its neighbours. */
export function resizeRangeEdge<R extends TimeWindow>(ranges: readonly R[], index: number, edge: "start" | "end", time: number, duration: number): R[] {
  const self = ranges[index];
  if (!self) return [...ranges];
  const [low, high] = neighbours(ranges, index, duration);
  return ranges.map((range, i) => {
    if (i !== index) return range;
    if (edge === "start") return { ...range, startSeconds: Math.min(Math.max(time, low), range.endSeconds - MIN_WINDOW) };
    return { ...range, endSeconds: Math.max(Math.min(time, high), range.startSeconds + MIN_WINDOW) };
  });
}

/** The nearest target within the magnet's reach in pixels, else the time itself; the magnet off never snaps. */
export function snapTime(time: number, targets: readonly number[], pxPerSecond: number, magnet: boolean): number {
  if (!magnet || !(pxPerSecond > 0)) return time;
  let best = time;
  let bestPx = SNAP_PX;
  for (const target of targets) {
    const px = Math.abs(target - time) * pxPerSecond;
    if (px <= bestPx) {
      best = target;
      bestPx = px;
    }
  }
  return best;
}

/** A bar moved by the pointer: kept inside the edit, its edges snapping to 0, the end and other bars' edges. */
export function dragBar(bar: TimeWindow, start: number, others: readonly TimeWindow[], duration: number, pxPerSecond: number, magnet: boolean): TimeWindow {
  const length = bar.endSeconds - bar.startSeconds;
  const targets = [0, duration, ...others.flatMap((other) => [other.startSeconds, other.endSeconds])];
  let from = Math.min(Math.max(start, 0), Math.max(0, duration - length));
  const snappedStart = snapTime(from, targets, pxPerSecond, magnet);
  const snappedEnd = snapTime(from + length, targets, pxPerSecond, magnet);
  if (snappedStart !== from) from = snappedStart;
  else if (snappedEnd !== from + length) from = snappedEnd - length;
  from = Math.min(Math.max(from, 0), Math.max(0, duration - length));
  return { startSeconds: from, endSeconds: from + length };
}

/** Volume at a time from a list of ranges, else 1. */
export function volumeAt(ranges: readonly (TimeWindow & { volume: number })[] | undefined, t: number): number {
  const range = (ranges ?? []).find((r) => t >= r.startSeconds && t < r.endSeconds);
  return range ? range.volume : 1;
}
