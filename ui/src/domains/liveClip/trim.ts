// The extract dialog's cut edits: each keeps a cut at least `MIN_CUT_SECONDS`
// long, and an edit of a primary cut not yet edited moves the clip itself, so
// every source's cut of that clip follows.
import { fmtTime, type Clip } from "../clips/model";
import { MIN_CUT_SECONDS, type CutWindows, type JoinOrder, type PlannedCut } from "./plan";

export interface CutRange {
  start: number;
  end: number;
}

const length = (cut: CutRange) => cut.end - cut.start;

export const typedStart = (cut: CutRange, start: number): CutRange => ({ start, end: Math.max(start + MIN_CUT_SECONDS, cut.end) });
export const typedEnd = (cut: CutRange, end: number): CutRange => ({ start: Math.min(cut.start, end - MIN_CUT_SECONDS), end });
export const laneRange = (start: number, end: number): CutRange => ({ start, end: Math.max(start + MIN_CUT_SECONDS, end) });

/** Marking the start at the play head keeps the cut's length. */
export function markedStart(cut: CutRange, at: number): CutRange {
  const start = Math.max(0, at);
  return { start, end: Math.max(start + MIN_CUT_SECONDS, start + Math.max(MIN_CUT_SECONDS, length(cut))) };
}

export function markedEnd(cut: CutRange, at: number): CutRange {
  const end = Math.max(MIN_CUT_SECONDS, at);
  return { start: Math.max(0, Math.min(cut.start, end - MIN_CUT_SECONDS)), end };
}

/** A live-edge cut keeps its end; only its length changes. */
export const typedLength = (cut: CutRange, seconds: number): CutRange => ({ start: Math.max(0, cut.end - Math.max(MIN_CUT_SECONDS, seconds)), end: cut.end });

/** What the dialog's history covers. */
export interface TrimState {
  clips: Clip[];
  cutWindows: CutWindows;
  order: JoinOrder;
}

export function applyCutEdit(state: TrimState, cut: PlannedCut, range: CutRange): TrimState {
  if (cut.primary && !cut.edited) {
    return { ...state, clips: state.clips.map((clip) => (clip.id === cut.clipId ? { ...clip, start: fmtTime(range.start), end: fmtTime(range.end) } : clip)) };
  }
  return { ...state, cutWindows: { ...state.cutWindows, [cut.id]: { start: range.start, end: range.end } } };
}

/** The group's new order with the dragged cut moved to the other's place. */
export function movedOrder(ids: readonly string[], dragged: string, over: string): string[] {
  const from = ids.indexOf(dragged);
  const to = ids.indexOf(over);
  if (from < 0 || to < 0 || from === to) return [...ids];
  const next = [...ids];
  next.splice(from, 1);
  next.splice(to, 0, dragged);
  return next;
}
