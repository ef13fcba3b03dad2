// The steps of the highlights browser and the channel filter of the global
// highlights, kept apart from the screens so they can be checked alone.
import type { DetectedMoment } from "./api";

type Moment = Pick<DetectedMoment, "id" | "seen">;

export interface BrowserState {
  currentId: string | null;
  /** Moments the user stepped back to: they stay visible although seen. */
  revisited: ReadonlySet<string>;
  finished: boolean;
  /** Unseen moments when the finished state began; more of them end it. */
  unseenAtFinish: number;
}

export const initialBrowser: BrowserState = { currentId: null, revisited: new Set(), finished: false, unseenAtFinish: 0 };

const unseenCount = (moments: readonly Moment[]) => moments.filter((moment) => !moment.seen).length;

export function visibleMoments<M extends Moment>(moments: readonly M[], hideSeen: boolean, state: BrowserState): M[] {
  if (!hideSeen) return [...moments];
  return moments.filter((moment) => !moment.seen || moment.id === state.currentId || state.revisited.has(moment.id));
}

/** The current moment: kept while it exists, else the first unseen, else the first. */
export function resolveCurrent(moments: readonly Moment[], currentId: string | null): string | null {
  if (currentId !== null && moments.some((moment) => moment.id === currentId)) return currentId;
  return (moments.find((moment) => !moment.seen) ?? moments[0])?.id ?? null;
}

/** Settles the state against a new list: current resolved, finished ended by new unseen moments. */
export function settleBrowser(state: BrowserState, moments: readonly Moment[]): BrowserState {
  const currentId = resolveCurrent(moments, state.currentId);
  const finished = state.finished && unseenCount(moments) <= state.unseenAtFinish;
  if (currentId === state.currentId && finished === state.finished) return state;
  return { ...state, currentId, finished };
}

export function stepNext(state: BrowserState, visible: readonly Moment[], all: readonly Moment[]): BrowserState {
  if (state.finished) return state;
  const index = visible.findIndex((moment) => moment.id === state.currentId);
  const next = visible[index + 1];
  if (index < 0 || !next) return { ...state, finished: true, unseenAtFinish: unseenCount(all) };
  return { ...state, currentId: next.id };
}

export function stepPrevious(state: BrowserState, visible: readonly Moment[], all: readonly Moment[]): BrowserState {
  if (state.finished) return { ...state, finished: false, currentId: visible.at(-1)?.id ?? state.currentId };
  const index = visible.findIndex((moment) => moment.id === state.currentId);
  if (index > 0) return { ...state, currentId: visible[index - 1]!.id };
  const place = all.findIndex((moment) => moment.id === state.currentId);
  const before = place > 0 ? all[place - 1] : undefined;
  if (!before) return state;
  return { ...state, currentId: before.id, revisited: new Set([...state.revisited, before.id]) };
}

/** "Voltar ao último": out of the finished state onto the last visible moment. */
export const backToLast = (state: BrowserState, visible: readonly Moment[]): BrowserState =>
  ({ ...state, finished: false, currentId: visible.at(-1)?.id ?? state.currentId });

/**
 * The channel filter: null is "all". Clicking a channel while all are shown
 * keeps all but that one; otherwise it toggles it. Leaving none is refused
 * (the same choice comes back); choosing every channel returns to "all".
 */
export function toggleChannel(chosen: ReadonlySet<string> | null, channel: string, channels: readonly string[]): ReadonlySet<string> | null {
  const next = new Set(chosen ?? channels);
  if (chosen === null) next.delete(channel);
  else if (next.has(channel)) next.delete(channel);
  else next.add(channel);
  if (next.size === 0) return chosen;
  if (channels.every((key) => next.has(key))) return null;
  return next;
}
