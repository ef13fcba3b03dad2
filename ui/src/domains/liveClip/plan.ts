// What "Extrair" cuts: one cut per clip and target. The panel's own item is
// cut as marked; other live recordings are cut from their own live edge with
// the same length; other finished videos at the same times, within their
// duration.
import { parseTimeToSeconds, validateClip, type Clip } from "../clips/model";
import type { AutomationProfile } from "../automations/model";
import { cardData } from "../automations/registry";
import type { LibraryItem } from "../library/model";

export const MIN_CUT_SECONDS = 0.5;

export interface CutTarget {
  id: string;
  title: string;
  durationSeconds: number;
}

export interface PlannedCut {
  id: string;
  targetId: string;
  targetTitle: string;
  clipId: string;
  name: string;
  primary: boolean;
  start: number;
  end: number;
  byDuration: boolean;
  skipped: boolean;
  clamped: boolean;
  edited: boolean;
}

export type CutWindows = Readonly<Record<string, { start: number; end: number }>>;

export const isLiveRecording = (item: Pick<LibraryItem, "type" | "status">): boolean =>
  item.type === "recording" && (item.status === "queued" || item.status === "processing");

/**
 * The targets of an extraction: the panel's item first, then the live
 * co-extraction recordings (live mode) or the chosen complete videos.
 */
export function extractionTargets(args: {
  item: LibraryItem | undefined;
  recordingId: string;
  title: string;
  finished: boolean;
  duration: number;
  elapsedOf(id: string): number;
  items: readonly LibraryItem[];
  vodIds: readonly string[];
}): CutTarget[] {
  const { item, finished } = args;
  const known = (seconds: number | null | undefined, fallback: number) =>
    typeof seconds === "number" && seconds > 0 ? seconds : fallback;
  const ownElapsed = args.elapsedOf(args.recordingId);
  const primary: CutTarget = {
    id: args.recordingId,
    title: item?.title ?? args.title,
    durationSeconds: known(item?.durationSeconds, ownElapsed > 0 ? ownElapsed : args.duration),
  };
  const byId = new Map(args.items.map((candidate) => [candidate.id, candidate]));
  const others: CutTarget[] = [];
  const ids = finished ? args.vodIds : (item?.coExtractIds ?? []);
  for (const id of ids) {
    const other = byId.get(id);
    if (!other || id === args.recordingId) continue;
    if (finished ? other.status !== "complete" : !isLiveRecording(other)) continue;
    const elapsed = args.elapsedOf(id);
    others.push({ id, title: other.title, durationSeconds: known(other.durationSeconds, elapsed > 0 ? elapsed : 0) });
  }
  return [primary, ...others];
}

export function buildCutPlan(
  clips: readonly Clip[],
  targets: readonly CutTarget[],
  primaryId: string,
  finished: boolean,
  windows: CutWindows = {},
): PlannedCut[] {
  const ranges = clips.flatMap((clip) => {
    const start = parseTimeToSeconds(clip.start);
    const end = parseTimeToSeconds(clip.end);
    return start === null || end === null ? [] : [{ clip, start, end }];
  });
  const cuts: PlannedCut[] = [];
  for (const target of targets) {
    const primary = target.id === primaryId;
    for (const range of ranges) {
      const id = `${target.id}:${range.clip.id}`;
      const window = windows[id];
      const start = window ? window.start : range.start;
      const end = window ? window.end : range.end;
      const base = { id, targetId: target.id, targetTitle: target.title, clipId: range.clip.id, name: range.clip.name.trim(), primary, edited: window !== undefined };
      const D = target.durationSeconds;
      if (primary) {
        cuts.push({ ...base, start, end, byDuration: false, skipped: end - start < MIN_CUT_SECONDS, clamped: false });
      } else if (!finished) {
        const length = Math.max(0, end - start);
        if (!(D > 0)) {
          cuts.push({ ...base, start, end, byDuration: true, skipped: length < MIN_CUT_SECONDS, clamped: false });
        } else {
          const n = Math.min(length, D);
          cuts.push({ ...base, start: D - n, end: D, byDuration: true, skipped: n < MIN_CUT_SECONDS, clamped: n < length });
        }
      } else {
        const beyond = D > 0 && start >= D - MIN_CUT_SECONDS;
        const cutEnd = D > 0 ? Math.min(end, D) : end;
        const skipped = beyond || cutEnd - start < MIN_CUT_SECONDS;
        cuts.push({ ...base, start, end: cutEnd, byDuration: false, skipped, clamped: !skipped && cutEnd < end });
      }
    }
  }
  return cuts;
}

export const livingCuts = (cuts: readonly PlannedCut[]): PlannedCut[] => cuts.filter((cut) => !cut.skipped);

export function groupByTarget(cuts: readonly PlannedCut[]): Map<string, PlannedCut[]> {
  const groups = new Map<string, PlannedCut[]>();
  for (const cut of cuts) {
    const group = groups.get(cut.targetId);
    if (group) group.push(cut);
    else groups.set(cut.targetId, [cut]);
  }
  return groups;
}

export type Grouping = "perTarget" | "all";
export const ALL_GROUP = "__all";

export interface JoinGroup {
  /** A target's id, or `ALL_GROUP` for one video of every target. */
  targetId: string;
  targetTitle: string;
  cuts: PlannedCut[];
}

/** Group key → cut ids in join order. */
export type JoinOrder = Readonly<Record<string, readonly string[]>>;

/**
 * The joined videos: one of everything (titled by the primary target) when
 * asked and more than one target has cuts, else one per target; each in the
 * given order, cuts missing from it last.
 */
export function joinGroups(cuts: readonly PlannedCut[], grouping: Grouping, order: JoinOrder = {}): JoinGroup[] {
  const byTarget = groupByTarget(cuts);
  const groups: JoinGroup[] =
    grouping === "all" && byTarget.size > 1
      ? [{ targetId: ALL_GROUP, targetTitle: (cuts.find((cut) => cut.primary) ?? cuts[0])!.targetTitle, cuts: [...cuts] }]
      : [...byTarget.values()].map((group) => ({ targetId: group[0]!.targetId, targetTitle: group[0]!.targetTitle, cuts: group }));
  return groups
    .map((group) => {
      const place = new Map((order[group.targetId] ?? []).map((id, index) => [id, index]));
      const rank = (cut: PlannedCut) => place.get(cut.id) ?? Number.MAX_SAFE_INTEGER;
      return { ...group, cuts: group.cuts.map((cut, index) => ({ cut, index })).sort((a, b) => rank(a.cut) - rank(b.cut) || a.index - b.index).map(({ cut }) => cut) };
    })
    .filter((group) => group.cuts.length > 0);
}

/** The joined length: the living cuts less one seam between each two, never below 0. */
export function joinedDuration(cuts: readonly PlannedCut[], seamSeconds: number): number {
  const living = livingCuts(cuts);
  const total = living.reduce((sum, cut) => sum + (cut.end - cut.start), 0);
  return Math.max(0, total - Math.max(0, living.length - 1) * Math.max(0, seamSeconds));
}

/** The seam of the profile's first transition card, or null. */
export function profileSeam(profile: Pick<AutomationProfile, "cards"> | null | undefined): unknown {
  const card = profile?.cards.find((candidate) => candidate.kind === "transition");
  const data = card ? cardData(card) : null;
  return data?.seam ?? null;
}

export function seamSecondsOf(profile: Pick<AutomationProfile, "cards"> | null | undefined): number {
  const seam = profileSeam(profile);
  const duration = seam !== null && typeof seam === "object" ? (seam as { duration?: unknown }).duration : undefined;
  return typeof duration === "number" && duration > 0 ? duration : 0;
}

export type ClipCheck = (clip: Clip) => string | null;

/** The text shown before anything is cut: no clip, or a clip that fails the check. */
export function extractionGuard(clips: readonly Clip[], check: ClipCheck, texts: { rangeRequired: string; clipLabel(n: number): string }): string | null {
  if (clips.length === 0) return texts.rangeRequired;
  for (const [index, clip] of clips.entries()) {
    const problem = check(clip);
    if (problem) return `${texts.clipLabel(index + 1)} — ${problem}`;
  }
  return null;
}

/** The panel's check: a valid clip whose both ends are marked. */
export function panelClipCheck(t: (key: string) => string): ClipCheck {
  return (clip) => {
    if (clip.start.trim() === "" || clip.end.trim() === "") return t("liveClip.errors.rangeRequired");
    const problem = validateClip(clip);
    return problem ? t(problem) : null;
  };
}

/**
 * Co-extraction that gave nothing: each chosen target that got no cut at all
 * (an ended recording) once, and each skipped cut once.
 */
export function skippedCount(plan: readonly PlannedCut[], chosenTargetIds: readonly string[]): number {
  const planned = new Set(plan.map((cut) => cut.targetId));
  const absent = new Set(chosenTargetIds.filter((id) => !planned.has(id))).size;
  return absent + plan.filter((cut) => cut.skipped).length;
}

export interface ExtractCall {
  recordingId: string;
  title: string;
  startSeconds: number;
  endSeconds: number;
  targetDuration: number | null;
}

export interface ExtractionOutcome {
  /** Cut id → new clip item id. */
  clips: Map<string, string>;
  primaryCount: number;
  coStarted: number;
  coFailed: number;
  skipped: number;
  /** The first primary failure; null when every primary cut started. */
  failure: string | null;
}

export const extractCallOf = (cut: PlannedCut): ExtractCall => ({
  recordingId: cut.targetId,
  title: cut.name,
  startSeconds: cut.start,
  endSeconds: cut.end,
  targetDuration: cut.byDuration ? cut.end - cut.start : null,
});

/**
 * Starts the living cuts: the primary ones together, then the others together.
 * Every primary cut settles before a failure is reported, so the clips that
 * were made still get `onClip` (their folder and automation).
 */
export async function extractCuts(
  plan: readonly PlannedCut[],
  chosenTargetIds: readonly string[],
  extract: (call: ExtractCall) => Promise<string>,
  onClip: (cut: PlannedCut, clipId: string) => void,
): Promise<ExtractionOutcome> {
  const living = livingCuts(plan);
  const primary = living.filter((cut) => cut.primary);
  const co = living.filter((cut) => !cut.primary);
  const clips = new Map<string, string>();
  const run = (cuts: PlannedCut[]) =>
    Promise.allSettled(
      cuts.map(async (cut) => {
        const clipId = await extract(extractCallOf(cut));
        clips.set(cut.id, clipId);
        onClip(cut, clipId);
      }),
    );
  const outcome: ExtractionOutcome = { clips, primaryCount: primary.length, coStarted: 0, coFailed: 0, skipped: skippedCount(plan, chosenTargetIds), failure: null };
  const primaryResults = await run(primary);
  const failed = primaryResults.find((result): result is PromiseRejectedResult => result.status === "rejected");
  if (failed) {
    outcome.failure = typeof failed.reason === "string" ? failed.reason : failed.reason instanceof Error ? failed.reason.message : String(failed.reason);
    return outcome;
  }
  const coResults = await run(co);
  outcome.coStarted = coResults.filter((result) => result.status === "fulfilled").length;
  outcome.coFailed = coResults.length - outcome.coStarted;
  return outcome;
}
