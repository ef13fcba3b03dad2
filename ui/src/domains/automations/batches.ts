// Joined batches of cuts: the shared batch list kept in step with the core's
// store, the batches an extraction writes, and the pump that merges the
// members' renders once their runs succeeded and hands the merged videos to
// one last run.
import { useMemo } from "react";
import { invoke } from "../../core/bridge";
import { coreStore, useStore } from "../../core/store";
import { i18n } from "../../i18n";
import type { LibraryItem } from "../library/model";
import type { JoinGroup } from "../liveClip/plan";
import type { AutomationProfile } from "./model";
import { currentItemKey, ORIGIN_ITEMS, REVIEWED } from "./runModel";
import { pathIds } from "./plan";

export type BatchStatus = "waiting" | "merging" | "done" | "error";

export interface AutomationBatch {
  id: string;
  profileId: string;
  profileName: string;
  targetId: string;
  targetTitle: string;
  title: string;
  memberIds: string[];
  folderId?: string | null;
  seam?: unknown;
  overrides: Record<string, unknown>;
  status: BatchStatus;
  createdAt: number;
  endedAt?: number | null;
  reason?: string | null;
  /** Older single-merge form, read only. */
  mergedId?: string | null;
  mergedIds?: Record<string, string>;
}

/** What the pump reads of a run (the engine's run record has more). */
export interface BatchRun {
  id: string;
  itemId: string;
  status: string;
  reason?: string | null;
  overrides: Record<string, unknown>;
  batchId?: string | null;
}

export const batchReason = (key: "memberGone" | "memberFailed" | "pieceGone" | "mergeFailed" | "profileGone") => i18n.t(`automations.batch.reason.${key}`);

// ---------------------------------------------------------------- shared list

const asBatches = (value: unknown): AutomationBatch[] => (Array.isArray(value) ? (value as AutomationBatch[]) : []);

export const batchesStore = coreStore<AutomationBatch[], unknown>({
  read: () =>
    invoke<unknown>("get_automation_batches").then(asBatches, (error: unknown) => {
      console.error("get_automation_batches failed", error);
      return [];
    }),
  event: "automation-batches://changed",
  fromEvent: (payload, current) => (Array.isArray(payload) ? asBatches(payload) : current),
  initial: [],
});

/** The list now, for code outside components (the pump). */
export const currentBatches = (): AutomationBatch[] => batchesStore.get();

/** Replaces the batch of the same id or puts it first, then sends it. */
export function persistBatch(batch: AutomationBatch): void {
  batchesStore.update((list) => (list.some((entry) => entry.id === batch.id) ? list.map((entry) => (entry.id === batch.id ? batch : entry)) : [batch, ...list]));
  void invoke<void>("upsert_automation_batch", { batch }).catch((error: unknown) => console.error("upsert_automation_batch failed", error));
}

export function clearFinishedBatches(): void {
  void invoke<void>("clear_automation_batches").catch((error: unknown) => console.error("clear_automation_batches failed", error));
}

export function useAutomationBatches() {
  const batches = useStore(batchesStore);
  return useMemo(() => ({ batches, clearFinished: clearFinishedBatches, persistBatch }), [batches]);
}

// ---------------------------------------------------------------- saving

export interface JoinBatchInput {
  groups: readonly JoinGroup[];
  /** Group key → its new batch id. */
  batchIds: ReadonlyMap<string, string>;
  /** Cut id → clip item id, for the cuts that were made. */
  clips: ReadonlyMap<string, string>;
  profile: Pick<AutomationProfile, "id" | "name">;
  folderId: string | null;
  seam: unknown;
  /** Group key → the answers for the joined video. */
  perGroup: Readonly<Record<string, Record<string, unknown>>>;
  failure: string | null;
  now: number;
}

/** The batches of one extraction in join mode; a group without any clip gets none. */
export function joinBatches(input: JoinBatchInput): AutomationBatch[] {
  const batches: AutomationBatch[] = [];
  for (const group of input.groups) {
    const id = input.batchIds.get(group.targetId);
    if (!id) continue;
    const memberIds = group.cuts.flatMap((cut) => {
      const clip = input.clips.get(cut.id);
      return clip ? [clip] : [];
    });
    if (memberIds.length === 0) continue;
    const broken = input.failure !== null || memberIds.length < group.cuts.length;
    batches.push({
      id,
      profileId: input.profile.id,
      profileName: input.profile.name,
      targetId: group.cuts[0]?.targetId ?? group.targetId,
      targetTitle: group.targetTitle,
      title: group.targetTitle,
      memberIds,
      folderId: input.folderId,
      seam: input.seam,
      overrides: input.perGroup[group.targetId] ?? {},
      status: broken ? "error" : "waiting",
      createdAt: input.now,
      endedAt: broken ? input.now : null,
      reason: broken ? (input.failure ?? batchReason("memberFailed")) : null,
      mergedId: null,
      mergedIds: {},
    });
  }
  return batches;
}

// ---------------------------------------------------------------- pump

export interface MergeSegment {
  sourceRel: string;
  start: null;
  end: null;
  transitionToNext: unknown;
}

export interface BatchPumpContext {
  items: readonly LibraryItem[];
  profiles: readonly AutomationProfile[];
  runs: readonly BatchRun[];
  batches: readonly AutomationBatch[];
  startMerge(title: string, segments: MergeSegment[], mergeTarget: [number, number] | null): Promise<string>;
  deleteItem(id: string): Promise<unknown>;
  placeInFolder(itemId: string, folderId: string | null): void;
  /** The engine's run maker, bound to a profile, the first merged item and the run's fields. */
  makeJoinedRun(profile: AutomationProfile, item: LibraryItem | undefined, itemId: string, fields: { batchId: string; half: "joined"; overrides: Record<string, unknown> }): BatchRun;
  persistRun(run: BatchRun): void;
  persistBatch(batch: AutomationBatch): void;
  now(): number;
}

const TRUNK = [""];

// Merges started by this window whose item the library has not shown yet.
const unseenMerges = new Set<string>();

const batchPaths = (profile: AutomationProfile | undefined): string[] => {
  const ids = profile ? pathIds(profile) : [];
  return ids.length > 0 ? ids : TRUNK;
};

/** Path id → merged item id: `mergedIds`, else the older single id on the trunk. */
export function mergedIdsOf(batch: AutomationBatch, paths: readonly string[]): Record<string, string> {
  if (batch.mergedIds && Object.keys(batch.mergedIds).length > 0) return { ...batch.mergedIds };
  if (batch.mergedId) return { [paths[0] ?? ""]: batch.mergedId };
  return {};
}

const memberRun = (ctx: BatchPumpContext, batch: AutomationBatch, member: string) => ctx.runs.find((run) => run.batchId === batch.id && run.itemId === member);

/** The item a member's run reached on a path, else the member itself. */
const outputOf = (run: BatchRun | undefined, member: string, path: string): string => {
  const reached = run?.overrides[currentItemKey(path)];
  return typeof reached === "string" && reached !== "" ? reached : member;
};

const failed = (status: string | undefined) => status === "error" || status === "cancelled";

function fail(ctx: BatchPumpContext, batch: AutomationBatch, reason: string): void {
  ctx.persistBatch({ ...batch, status: "error", endedAt: ctx.now(), reason });
}

const MEMBER_LISTED_WITHIN_MS = 10_000;

async function advanceWaiting(ctx: BatchPumpContext, batch: AutomationBatch): Promise<void> {
  const byId = new Map(ctx.items.map((item) => [item.id, item]));
  for (const member of batch.memberIds) {
    const item = byId.get(member);
    if (!item) {
      // A cut made a moment ago may not have reached the page's list yet.
      if (ctx.now() - batch.createdAt < MEMBER_LISTED_WITHIN_MS) return;
      return fail(ctx, batch, batchReason("memberGone"));
    }
    if (failed(item.status)) return fail(ctx, batch, batchReason("memberFailed"));
    const run = memberRun(ctx, batch, member);
    if (!run) {
      // A complete member whose end automation is gone gets no run: its render would be missing from the join.
      if (item.status === "complete" && !item.automation?.end) return fail(ctx, batch, batchReason("memberFailed"));
      return;
    }
    if (failed(run.status)) return fail(ctx, batch, run.reason || batchReason("memberFailed"));
    if (run.status !== "success") return;
  }
  const profile = ctx.profiles.find((candidate) => candidate.id === batch.profileId);
  const paths = batchPaths(profile);
  const merged = mergedIdsOf(batch, paths);
  for (const [index, path] of paths.entries()) {
    if (merged[path]) continue;
    const outputs = batch.memberIds.map((member) => byId.get(outputOf(memberRun(ctx, batch, member), member, path)));
    if (outputs.some((output) => !output || !output.fileName)) return fail(ctx, batch, batchReason("pieceGone"));
    const pieces = outputs as LibraryItem[];
    if (pieces.length === 1) {
      merged[path] = pieces[0]!.id;
      continue;
    }
    const title = paths.length > 1 && index > 0 ? `${batch.title} (${index + 1})` : batch.title;
    const segments = pieces.map((piece, at) => ({ sourceRel: piece.fileName!, start: null, end: null, transitionToNext: at < pieces.length - 1 ? (batch.seam ?? null) : null }));
    const first = pieces[0]!;
    const target: [number, number] | null = first.width && first.height ? [first.width, first.height] : null;
    try {
      merged[path] = await ctx.startMerge(title, segments, target);
    } catch (error) {
      return fail(ctx, batch, typeof error === "string" ? error : error instanceof Error ? error.message : String(error));
    }
    unseenMerges.add(merged[path]!);
    ctx.placeInFolder(merged[path]!, batch.folderId ?? null);
  }
  ctx.persistBatch({ ...batch, status: "merging", mergedIds: merged });
}

function settleMerging(ctx: BatchPumpContext, batch: AutomationBatch): void {
  const profile = ctx.profiles.find((candidate) => candidate.id === batch.profileId);
  const paths = batchPaths(profile);
  const merged = mergedIdsOf(batch, paths);
  if (Object.keys(merged).length === 0 || paths.some((path) => !merged[path])) return fail(ctx, batch, batchReason("mergeFailed"));
  const byId = new Map(ctx.items.map((item) => [item.id, item]));
  for (const id of Object.values(merged)) if (byId.has(id)) unseenMerges.delete(id);
  let pending = false;
  for (const path of paths) {
    const item = byId.get(merged[path]!);
    if (item && failed(item.status)) return fail(ctx, batch, batchReason("mergeFailed"));
    if (!item || item.status !== "complete") pending = true;
  }
  if (pending) {
    // A merged item missing from the list can never complete, unless its merge was started here and has not shown yet.
    if (paths.some((path) => !byId.has(merged[path]!) && !unseenMerges.has(merged[path]!))) return fail(ctx, batch, batchReason("mergeFailed"));
    return;
  }
  completeBatch(ctx, batch, profile, paths, merged);
}

/** Deletes the intermediate renders, writes the joined run (when the profile lives) and ends the batch. */
export function completeBatch(ctx: BatchPumpContext, batch: AutomationBatch, profile: AutomationProfile | undefined, paths: readonly string[], merged: Record<string, string>): void {
  const mergedSet = new Set(Object.values(merged));
  const members = new Set(batch.memberIds);
  const intermediate = new Set<string>();
  for (const member of batch.memberIds) {
    const run = memberRun(ctx, batch, member);
    for (const path of paths) {
      const output = outputOf(run, member, path);
      if (!members.has(output) && !mergedSet.has(output)) intermediate.add(output);
    }
  }
  for (const id of intermediate) void ctx.deleteItem(id).catch((error: unknown) => console.error("delete_item failed", error));
  if (profile) {
    const first = merged[paths[0]!]!;
    const overrides: Record<string, unknown> = { ...batch.overrides, [REVIEWED]: true, [ORIGIN_ITEMS]: [...batch.memberIds] };
    for (const path of paths) overrides[currentItemKey(path)] = merged[path];
    ctx.persistRun(ctx.makeJoinedRun(profile, ctx.items.find((item) => item.id === first), first, { batchId: batch.id, half: "joined", overrides }));
  }
  ctx.persistBatch({ ...batch, status: "done", mergedIds: merged, endedAt: ctx.now(), reason: profile ? null : batchReason("profileGone") });
}

/** One pass over the batches, oldest first. */
export async function batchPass(ctx: BatchPumpContext): Promise<void> {
  const ordered = [...ctx.batches].sort((a, b) => a.createdAt - b.createdAt);
  for (const batch of ordered) {
    if (batch.status === "waiting") await advanceWaiting(ctx, batch);
    else if (batch.status === "merging") settleMerging(ctx, batch);
  }
}

/**
 * The pump: `start` runs a pass, or, while one is going, asks for one more
 * after it. The context is read fresh for every pass.
 */
export function batchPump(context: () => BatchPumpContext | null): { start(): Promise<void> } {
  // Set before the pass begins: a pass with nothing to await ends before `start` returns.
  let busy = false;
  let again = false;
  let current: Promise<void> = Promise.resolve();
  return {
    start() {
      if (busy) {
        again = true;
        return current;
      }
      busy = true;
      current = (async () => {
        try {
          do {
            again = false;
            try {
              const ctx = context();
              if (ctx) await batchPass(ctx);
            } catch (error) {
              console.error("batch pump failed", error);
            }
          } while (again);
        } finally {
          busy = false;
        }
      })();
      return current;
    },
  };
}

/** Writes the extraction's join batches (join mode with a profile and batch ids only). */
export function saveJoinBatches(input: JoinBatchInput & { mode: "separate" | "join" }, write: (batch: AutomationBatch) => void = persistBatch): AutomationBatch[] {
  if (input.mode !== "join" || input.batchIds.size === 0) return [];
  const batches = joinBatches(input);
  batches.forEach(write);
  return batches;
}
