// The recording's chat as the live-clip panel shows it: records taken once by
// identity, cut at the play head, and the per-channel chat delay.
import type { ChatRecord } from "../chat/record";

type Timed = Pick<ChatRecord, "t">;

/** How many of the time-sorted records have t at most `t`. */
export function cutAt(records: readonly Timed[], t: number): number {
  let low = 0;
  let high = records.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (records[mid]!.t <= t) low = mid + 1;
    else high = mid;
  }
  return low;
}

/** The records with from − 0.001 < t ≤ to, the last `limit` of them when more. */
export function sliceByTime<T extends Timed>(records: readonly T[], from: number, to: number, limit = 5000): T[] {
  if (!(to > from)) return [];
  const shown = records.filter((record) => record.t > from - 0.001 && record.t <= to);
  return shown.length > limit ? shown.slice(shown.length - limit) : shown;
}

/** Who a record is, so the same message from the live feed and the store counts once. */
export function recordIdentity(record: ChatRecord): string {
  if (record.kind === "msg") {
    if (record.id) return `m:${record.id}`;
    return ["m", record.platform, record.ts, record.nick, (record.text ?? "").slice(0, 32)].join(":");
  }
  if (record.kind === "event") return [record.kind, record.ts, record.t, record.type, record.nick].join(":");
  return [record.kind, record.ts, record.t, record.action, record.targetNick ?? ""].join(":");
}

/** Records in time order; only sorted again when they arrived out of order. */
export function sortedByTime<T extends Timed>(records: readonly T[]): T[] {
  for (let i = 1; i < records.length; i++) {
    if (records[i]!.t < records[i - 1]!.t) return [...records].sort((a, b) => a.t - b.t);
  }
  return [...records];
}

export const CHAT_DELAY_KEY = "quorvanto.chat-delay";
export const MAX_CHAT_DELAY = 120;

export function clampChatDelay(seconds: number): number {
  if (!Number.isFinite(seconds)) return 0;
  return Math.max(-MAX_CHAT_DELAY, Math.min(MAX_CHAT_DELAY, seconds));
}

function readDelays(): Record<string, number> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(CHAT_DELAY_KEY) ?? "{}");
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return {};
    const delays: Record<string, number> = {};
    for (const [key, value] of Object.entries(parsed as Record<string, unknown>)) {
      if (typeof value === "number" && Number.isFinite(value)) delays[key] = clampChatDelay(value);
    }
    return delays;
  } catch {
    return {};
  }
}

export function loadChatDelay(channelKey: string | null | undefined): number {
  if (!channelKey) return 0;
  return readDelays()[channelKey] ?? 0;
}

/** Stores the clamped delay and answers it; 0 removes the channel's entry. */
export function saveChatDelay(channelKey: string | null | undefined, seconds: number): number {
  const delay = clampChatDelay(seconds);
  if (!channelKey) return delay;
  const delays = readDelays();
  if (delay === 0) delete delays[channelKey];
  else delays[channelKey] = delay;
  try {
    localStorage.setItem(CHAT_DELAY_KEY, JSON.stringify(delays));
  } catch (error) {
    console.error("chat delay not stored", error);
  }
  return delay;
}

/** A typed delay: whole seconds, 0 when not a number. */
export const typedChatDelay = (text: string): number => {
  const value = Math.trunc(Number(text));
  return clampChatDelay(Number.isFinite(value) ? value : 0);
};

/** Keeps what the panel adds to a list of records, at most `max`, oldest dropped. */
export class RecordTaker {
  private readonly seen = new Set<string>();
  take(record: ChatRecord): boolean {
    const identity = recordIdentity(record);
    if (this.seen.has(identity)) return false;
    this.seen.add(identity);
    return true;
  }
  clear(): void {
    this.seen.clear();
  }
}

export const LIVE_RECORD_CAP = 50_000;
export const SHOWN_RECORD_CAP = 1500;
const MOVED_BACK_SECONDS = 6;
const EDGE_SECONDS = 90;

export interface PlayPosition {
  playing: boolean;
  current: number;
  /** The furthest time the player reached. */
  furthest: number;
  duration: number;
}

/** The live panel follows the edge while playing, not moved back and within 90 s of the end. */
export const followsLiveEdge = (position: PlayPosition): boolean =>
  position.playing && position.current >= position.furthest - MOVED_BACK_SECONDS && position.duration - position.current <= EDGE_SECONDS;

export interface ShownChat<T> {
  stored: readonly T[];
  live: readonly T[];
}

export type ShownMode = { vod: true; replay: boolean; delay: number; current: number } | { vod: false; position: PlayPosition };

/** How many of each list are eligible: the view only changes when these do, not on every frame. */
export function eligibleCounts<T extends Timed>(chat: ShownChat<T>, mode: ShownMode): { stored: number; live: number } {
  if (mode.vod) return { stored: mode.replay ? cutAt(chat.stored, mode.current - mode.delay) : chat.stored.length, live: 0 };
  const all = followsLiveEdge(mode.position);
  return {
    stored: all ? chat.stored.length : cutAt(chat.stored, mode.position.current),
    live: all ? chat.live.length : cutAt(chat.live, mode.position.current),
  };
}

/** The last eligible live records first take the room, then the stored ones before them. */
export function shownFromCounts<T extends Timed>(chat: ShownChat<T>, counts: { stored: number; live: number }, cap = SHOWN_RECORD_CAP): T[] {
  const liveShown = chat.live.slice(Math.max(0, counts.live - cap), counts.live);
  const room = cap - liveShown.length;
  const storedShown = room > 0 ? chat.stored.slice(Math.max(0, counts.stored - room), counts.stored) : [];
  return [...storedShown, ...liveShown];
}

/**
 * The records the panel's chat shows. VOD: the stored ones up to the play head
 * minus the delay (all when replay is off). Live: all when following the
 * edge, else those up to the play head; the last eligible live ones first take
 * the room, then the stored ones before them.
 */
export function shownChatRecords<T extends Timed>(chat: ShownChat<T>, mode: ShownMode, cap = SHOWN_RECORD_CAP): T[] {
  return shownFromCounts(chat, eligibleCounts(chat, mode), cap);
}
