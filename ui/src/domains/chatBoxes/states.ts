// Chat on the output timeline, and a box's time divided into states (what it
// shows between two change points) and into frames. Pure: no canvas here.
import type { ChatBoxDraft, ChatBoxRecord } from "./model";

export interface ChatSegment {
  sourceKey: string;
  startSec: number;
  endSec: number;
  speed?: number;
}

/**
 * The records of each segment's source placed on the output: the cursor walks the
 * segments in order; the first segment also takes the `lead` seconds before its start.
 */
export function remapChatRecords<R extends { t: number }>(
  segments: readonly ChatSegment[],
  bySource: Readonly<Record<string, readonly R[]>> | ReadonlyMap<string, readonly R[]>,
  offset = 0,
  lead = 180,
): R[] {
  const sourceOf = (key: string): readonly R[] => (bySource instanceof Map ? bySource.get(key) : (bySource as Record<string, readonly R[]>)[key]) ?? [];
  const out: R[] = [];
  let cursor = 0;
  let first = true;
  for (const segment of segments) {
    const length = segment.endSec - segment.startSec;
    if (!(length > 0)) continue;
    const speed = segment.speed && segment.speed > 0 ? segment.speed : 1;
    const from = first ? segment.startSec - lead : segment.startSec;
    for (const record of sourceOf(segment.sourceKey)) {
      if (!(record.t >= from && record.t < segment.endSec)) continue;
      out.push({ ...record, t: cursor + (record.t - segment.startSec) / speed + offset });
    }
    cursor += length / speed;
    first = false;
  }
  return out;
}

export interface Moderation {
  deleted: Set<string>;
  banned: Set<string>;
}

const nickKey = (nick: string | null | undefined) => (nick ?? "").trim().toLowerCase();

export function collectModeration(records: readonly ChatBoxRecord[]): Moderation {
  const deleted = new Set<string>();
  const banned = new Set<string>();
  for (const record of records) {
    if (record.kind !== "mod") continue;
    if (record.action === "delete" && record.targetMsgId) deleted.add(record.targetMsgId);
    if ((record.action === "ban" || record.action === "timeout") && record.targetNick) banned.add(nickKey(record.targetNick));
  }
  return { deleted, banned };
}

export const isModerated = (record: ChatBoxRecord, moderation: Moderation): boolean =>
  (record.kind === "msg" && !!record.id && moderation.deleted.has(record.id)) || (!!record.nick && moderation.banned.has(nickKey(record.nick)));

/** A record as the box shows it: at its display time, faded when moderated in "dim". */
export interface ShownRecord {
  record: ChatBoxRecord;
  at: number;
  faded: boolean;
}

export function boxRecords(box: ChatBoxDraft, records: readonly ChatBoxRecord[], moderation: Moderation): ShownRecord[] {
  const shown: ShownRecord[] = [];
  for (const record of records) {
    if (!record || !Number.isFinite(record.t) || record.kind === "mod") continue;
    if (record.kind === "event" && !box.showEvents) continue;
    if (record.kind !== "msg" && record.kind !== "event") continue;
    if (box.platform !== "all" && record.platform !== box.platform) continue;
    const moderated = isModerated(record, moderation);
    if (moderated && box.deletedMode === "hide") continue;
    const at = record.t + (box.delay || 0);
    if (at >= box.endSeconds) continue;
    shown.push({ record, at, faded: moderated && box.deletedMode === "dim" });
  }
  return shown.sort((a, b) => a.at - b.at);
}

export const MAX_POINTS = 1500;
export const MAX_VISIBLE = 80;

const tidy = (v: number) => Math.round(v * 1e9) / 1e9;

/** Where the box's look may change: its start, then display times rounded up to the step. */
export function changePoints(box: ChatBoxDraft, times: readonly number[]): { points: number[]; step: number } {
  const build = (step: number) => {
    const points = [box.startSeconds];
    for (const t of times) {
      if (!(t > box.startSeconds)) continue;
      const up = tidy(Math.ceil(t / step - 1e-9) * step);
      const point = Math.min(box.endSeconds, Math.max(box.startSeconds, up));
      if (point > points[points.length - 1]! + 1e-6) points.push(point);
    }
    return points;
  };
  let step = 0.1;
  let points = build(step);
  while (points.length > MAX_POINTS && step < 8) {
    step *= 2;
    points = build(step);
  }
  return { points, step };
}

export interface BoxState {
  start: number;
  end: number;
  /** Oldest first, at most the last 80. */
  visible: ShownRecord[];
}

export function boxStates(box: ChatBoxDraft, shown: readonly ShownRecord[]): BoxState[] {
  const { points } = changePoints(
    box,
    shown.map((s) => s.at),
  );
  const states: BoxState[] = [];
  let seen = 0;
  points.forEach((start, i) => {
    const end = points[i + 1] ?? box.endSeconds;
    while (seen < shown.length && shown[seen]!.at <= start + 1e-6) seen++;
    if (end - start < 0.001) return;
    states.push({ start, end, visible: shown.slice(Math.max(0, seen - MAX_VISIBLE), seen) });
  });
  return states;
}

export interface PlannedChatFrame {
  state: number;
  start: number;
  end: number;
  /** Milliseconds on the animation clock. */
  animMs: number;
}

export const MAX_FRAMES = 2500;
const RATES = [20, 10, 5];

/** Animated states are cut at the frame rate; the rate falls (then animation stops) past 2500 frames. */
export function planChatFrames(states: readonly BoxState[], animated: (state: BoxState) => boolean): { frames: PlannedChatFrame[]; rate: number } {
  const moving = states.map(animated);
  const plan = (rate: number) => {
    const frames: PlannedChatFrame[] = [];
    states.forEach((state, i) => {
      if (!rate || !moving[i]) {
        frames.push({ state: i, start: state.start, end: state.end, animMs: 0 });
        return;
      }
      const count = Math.max(1, Math.ceil(tidy((state.end - state.start) * rate)));
      for (let j = 0; j < count; j++) {
        const start = tidy(state.start + j / rate);
        const end = j === count - 1 ? state.end : tidy(state.start + (j + 1) / rate);
        frames.push({ state: i, start, end, animMs: start * 1000 });
      }
    });
    return frames;
  };
  for (const rate of RATES) {
    const frames = plan(rate);
    if (frames.length <= MAX_FRAMES) return { frames, rate };
  }
  return { frames: plan(0), rate: 0 };
}
