// The timeline lane's geometry: the zoomed view window over the source, wheel
// deltas, and the limits of dragging a clip or one of its edges.
import { MIN_CLIP_SECONDS } from "./model";

export interface LaneView {
  start: number;
  end: number;
}

/** The view never spans less than three shortest clips (or the whole of a shorter source). */
export const MIN_VIEW_SECONDS = 3 * MIN_CLIP_SECONDS;

export const ZOOM_STEP = 1.2;

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

export const wholeView = (duration: number): LaneView => ({ start: 0, end: Math.max(0, duration) });

/** The window with its span between the smallest span and the duration, kept inside the source. */
export function clampView(view: LaneView, duration: number, minSpan = MIN_VIEW_SECONDS): LaneView {
  if (!(duration > 0)) return { start: 0, end: 0 };
  const span = clamp(view.end - view.start, Math.min(minSpan, duration), duration);
  const start = clamp(view.start, 0, duration - span);
  return { start, end: start + span };
}

/** Zooms by `factor` (above 1 widens) around the time under the pointer. */
export function zoomView(view: LaneView, factor: number, anchor: number, duration: number, minSpan = MIN_VIEW_SECONDS): LaneView {
  const span = view.end - view.start;
  if (!(span > 0)) return clampView(wholeView(duration), duration, minSpan);
  const nextSpan = clamp(span * factor, Math.min(minSpan, duration), duration);
  const share = clamp((anchor - view.start) / span, 0, 1);
  const start = anchor - share * nextSpan;
  return clampView({ start, end: start + nextSpan }, duration, minSpan);
}

export function panView(view: LaneView, seconds: number, duration: number, minSpan = MIN_VIEW_SECONDS): LaneView {
  return clampView({ start: view.start + seconds, end: view.end + seconds }, duration, minSpan);
}

/** The same span, centred on `t`. */
export function centerView(view: LaneView, t: number, duration: number, minSpan = MIN_VIEW_SECONDS): LaneView {
  const half = (view.end - view.start) / 2;
  return clampView({ start: t - half, end: t + half }, duration, minSpan);
}

export const isWholeView = (view: LaneView, duration: number): boolean => view.start <= 0 && view.end >= duration;

/** A wheel delta in pixels: lines count 16 px, pages a lane width. */
export function wheelPixels(delta: number, deltaMode: number, laneWidth: number): number {
  if (deltaMode === 1) return delta * 16;
  if (deltaMode === 2) return delta * laneWidth;
  return delta;
}

/** The time at a horizontal position of the lane. */
export function timeAtX(x: number, width: number, view: LaneView): number {
  if (!(width > 0)) return view.start;
  return view.start + clamp(x / width, 0, 1) * (view.end - view.start);
}

/** A position in the view as a percentage of the lane (may lie outside 0..100). */
export function percentInView(t: number, view: LaneView): number {
  const span = view.end - view.start;
  return span > 0 ? ((t - view.start) / span) * 100 : 0;
}

/** Where a clip of `length` seconds may start. */
export const clampClipStart = (start: number, length: number, duration: number): number =>
  clamp(start, 0, Math.max(0, duration - length));

/** The start edge stays between 0 and the end less the shortest clip. */
export const clampStartEdge = (t: number, end: number): number => clamp(t, 0, Math.max(0, end - MIN_CLIP_SECONDS));

/** The end edge stays between the start plus the shortest clip and the duration. */
export const clampEndEdge = (t: number, start: number, duration: number): number =>
  clamp(t, Math.min(start + MIN_CLIP_SECONDS, duration), duration);
