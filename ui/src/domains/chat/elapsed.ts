// The recording time base: the core reports each recording's elapsed whole
// seconds; between reports the time runs on from the moment a value changed,
// never more than one second past it. The core's values carry fractions and
// can stall, so a report that lands below the time already given never moves
// an item's chat back: its times only rise.

export type ProgressById = ReadonlyMap<string, number>;

export interface ElapsedAnchors {
  readonly clock: () => number;
  readonly byId: Map<string, { value: number; at: number }>;
  /** The latest time answered per item. */
  readonly given: Map<string, number>;
}

export function createElapsedAnchors(clock: () => number = () => performance.now()): ElapsedAnchors {
  return { clock, byId: new Map(), given: new Map() };
}

/** Moves the anchor of every item whose reported value changed to now. */
export function anchorElapsed(anchors: ElapsedAnchors, progress: ProgressById): void {
  for (const [id, value] of progress) {
    if (anchors.byId.get(id)?.value !== value) anchors.byId.set(id, { value, at: anchors.clock() });
  }
}

/** Seconds into the item's recording, now (milliseconds kept). */
export function elapsedNow(anchors: ElapsedAnchors, progress: ProgressById, id: string): number {
  const value = progress.get(id);
  if (value === undefined) return 0;
  const anchor = anchors.byId.get(id);
  const running = anchor && anchor.value === value ? Math.min(Math.max((anchors.clock() - anchor.at) / 1000, 0), 1) : 0;
  const now = Math.max(Math.round((value + running) * 1000) / 1000, anchors.given.get(id) ?? 0);
  anchors.given.set(id, now);
  return now;
}
