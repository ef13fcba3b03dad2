// The run engine: walks a profile from its trigger on one library item, carries out
// neighbouring edit and layer cards as one edit job and intro and outro cards as one
// merge, runs the other cards' bodies, follows conditions, pauses for review and closes
// the run with one activity record. Runs go one at a time, oldest first.
import { errorText } from "../../core/bridge";
import type { LibraryItem } from "../library/model";
import type { PublishChannel } from "../publish/posts";
import { evaluateCondition, itemSizeBytes, runActionCard, runPublishCard, type PublishReviewState } from "./actions";
import type { AutomationCard, AutomationProfile } from "./model";
import { childrenOf, pathIds, triggerOf } from "./plan";
import { RenderGroupError, startJoinGroup, startRenderGroup } from "./renderPlan";
import { makeRun } from "./runs";
import {
  cardOffKey,
  CURRENT_ITEM,
  currentItemKey,
  groupKindOf,
  isObject,
  ORIGIN_ITEMS,
  PUBLISH_REVIEW,
  publishReviewKey,
  RENDER_KINDS,
  REVIEWED,
  type AutomationRun,
  type EngineContext,
  type GroupKind,
  type RunStep,
  type StepOutcome,
} from "./runModel";
import { reasonText, runText } from "./runTexts";

/** A produced item not seen in the library this long after its command answered counts as gone. */
export const ITEM_APPEAR_LIMIT_MS = 60_000;
export const POLL_MS = 1000;

interface PathCursor {
  pathId: string;
  itemId: string;
  pending: AutomationCard[];
  pendingKind: GroupKind | null;
  failure: string | null;
}

interface DeferredSourceCard {
  card: AutomationCard;
  itemId: string;
  version: number;
}

const nonEmpty = (value: unknown): value is string => typeof value === "string" && value !== "";
const clone = (run: AutomationRun): AutomationRun => structuredClone(run);

class RunWalk {
  readonly run: AutomationRun;
  private readonly byId: Map<string, AutomationCard>;
  private readonly paths: string[];
  private readonly visited = new Set<string>();
  private readonly deferred: DeferredSourceCard[] = [];
  // The item each path ended on: a path's result is never removed as an original.
  private readonly pathEnds = new Set<string>();
  private started = false;
  paused = false;
  firstFailure: string | null = null;

  constructor(
    run: AutomationRun,
    private readonly profile: AutomationProfile,
    private readonly ctx: EngineContext,
  ) {
    this.run = clone(run);
    this.run.overrides = isObject(this.run.overrides) ? this.run.overrides : {};
    this.byId = new Map(profile.cards.map((card) => [card.id, card]));
    this.paths = pathIds(profile);
  }

  // ---- state of the run ----

  alive(): boolean {
    const stored = this.ctx.runs.list().find((entry) => entry.id === this.run.id);
    return !stored || stored.status === "running";
  }

  async write(): Promise<void> {
    if (this.started && !this.alive()) return;
    await this.ctx.runs.persist(clone(this.run));
  }

  private stop(cursor: PathCursor): boolean {
    return cursor.failure !== null || this.paused || !this.alive();
  }

  private step(cardId: string): RunStep | undefined {
    return this.run.steps.find((entry) => entry.cardId === cardId);
  }

  private fail(cursor: PathCursor, reason: string): void {
    cursor.failure = reason;
    this.firstFailure ??= reason;
  }

  private item(id: string | null | undefined): LibraryItem | undefined {
    return id ? this.ctx.library.items().find((entry) => entry.id === id) : undefined;
  }

  private setCurrent(cursor: PathCursor, itemId: string): void {
    cursor.itemId = itemId;
    this.run.overrides[currentItemKey(cursor.pathId)] = itemId;
  }

  private version(cursor: PathCursor): number {
    const index = this.paths.indexOf(cursor.pathId);
    return index < 0 ? 1 : index + 1;
  }

  private origins(): LibraryItem[] {
    const listed = this.run.overrides[ORIGIN_ITEMS];
    if (Array.isArray(listed) && listed.length > 0) return listed.flatMap((id) => (typeof id === "string" ? (this.item(id) ?? []) : []));
    const own = this.item(this.run.itemId);
    return own ? [own] : [];
  }

  private mark(step: RunStep | undefined, status: RunStep["status"], reason: string | null, at = this.ctx.now()): void {
    if (!step) return;
    step.status = status;
    step.startedAt ??= at;
    step.endedAt = at;
    step.reason = reason;
  }

  private skipSubtree(cardId: string, reason: string, seen = new Set<string>()): void {
    if (seen.has(cardId)) return;
    seen.add(cardId);
    const step = this.step(cardId);
    if (step?.status === "pending") {
      step.status = "skipped";
      step.endedAt = this.ctx.now();
      step.reason = reason;
    }
    for (const link of childrenOf(this.profile, cardId)) this.skipSubtree(link.to, reason, seen);
  }

  // ---- the walk ----

  async start(): Promise<void> {
    this.run.status = "running";
    await this.write();
    this.started = true;
    const trigger = triggerOf(this.profile)!;
    this.visited.add(trigger.id);
    const stored = this.run.overrides[CURRENT_ITEM];
    const cursor: PathCursor = { pathId: "", itemId: nonEmpty(stored) ? stored : this.run.itemId, pending: [], pendingKind: null, failure: null };
    await this.visitChildren(trigger, cursor);
    if (!this.alive() || this.paused) return;
    await this.runDeferredSourceCards();
    if (!this.alive()) return;
    await this.renameCollisions();
    if (this.firstFailure !== null) {
      this.skipSubtree(trigger.id, reasonText("chainStopped"));
      await finish(this, this.ctx, "error", this.firstFailure);
    } else {
      await finish(this, this.ctx, "success", null);
    }
  }

  private targets(card: AutomationCard): AutomationCard[] {
    return childrenOf(this.profile, card.id).flatMap((link) => {
      const target = this.byId.get(link.to);
      return target && !this.visited.has(target.id) ? [target] : [];
    });
  }

  private async visitChildren(card: AutomationCard, cursor: PathCursor): Promise<void> {
    await this.visitTargets(this.targets(card), cursor);
  }

  private async visitTargets(targets: AutomationCard[], cursor: PathCursor): Promise<void> {
    if (targets.length === 0) {
      await this.carryOut(cursor);
      if (cursor.failure === null) this.pathEnds.add(cursor.itemId);
      return;
    }
    if (targets.length === 1) return this.visit(targets[0]!, cursor);
    for (const child of targets) {
      if (this.paused || !this.alive()) return;
      const stored = this.run.overrides[currentItemKey(child.id)];
      await this.visit(child, {
        pathId: child.id,
        itemId: nonEmpty(stored) ? stored : cursor.itemId,
        pending: [...cursor.pending],
        pendingKind: cursor.pendingKind,
        failure: null,
      });
    }
  }

  private async visit(card: AutomationCard, cursor: PathCursor): Promise<void> {
    if (this.stop(cursor)) return;
    // A stored profile may hold a cycle: each card is walked once.
    if (this.visited.has(card.id)) return;
    this.visited.add(card.id);
    const step = this.step(card.id);
    const group = groupKindOf(card.kind);
    if (card.kind !== "condition") {
      let skipReason: string | null = null;
      if (this.run.overrides[cardOffKey(card.id)] === true) skipReason = reasonText("dispensed");
      else if (this.run.half === "cut" && !RENDER_KINDS.includes(card.kind)) skipReason = reasonText("runsOnJoined");
      else if (this.run.half === "joined" && RENDER_KINDS.includes(card.kind)) skipReason = reasonText("ranOnCuts");
      if (skipReason !== null) {
        if (step?.status === "pending") this.mark(step, "skipped", skipReason);
        await this.write();
        return this.visitChildren(card, cursor);
      }
    }
    if (group) {
      if (cursor.pendingKind !== null && cursor.pendingKind !== group) {
        await this.carryOut(cursor);
        if (this.stop(cursor)) return;
      }
      cursor.pending.push(card);
      cursor.pendingKind = group;
      return this.visitChildren(card, cursor);
    }
    await this.carryOut(cursor);
    if (this.stop(cursor)) return;
    if (card.kind === "publish") return this.publishCard(card, cursor);
    if (card.kind === "condition") return this.conditionCard(card, cursor);
    if (card.kind === "moveSource" || card.kind === "removeSource") {
      // The original leaves once, after every branch had it to work from.
      if (step?.status === "pending") this.deferred.push({ card, itemId: cursor.itemId, version: this.version(cursor) });
      return this.visitChildren(card, cursor);
    }
    return this.plainCard(card, cursor);
  }

  private async plainCard(card: AutomationCard, cursor: PathCursor): Promise<void> {
    const step = this.step(card.id);
    if (step && step.status !== "success" && step.status !== "skipped") {
      const current = this.item(cursor.itemId);
      if (!current || !this.item(this.run.itemId)) {
        this.mark(step, "error", reasonText("itemGone"));
        this.fail(cursor, reasonText("itemGone"));
        await this.write();
        return;
      }
      step.status = "running";
      step.startedAt = this.ctx.now();
      step.endedAt = null;
      step.reason = null;
      await this.write();
      const outcome = await this.body(card, current, { versao: String(this.version(cursor)) });
      this.mark(step, outcome.status, outcome.reason);
      if (outcome.status === "error") this.fail(cursor, outcome.reason ?? "");
      await this.write();
    }
    if (cursor.failure === null && this.alive()) await this.visitChildren(card, cursor);
  }

  private async body(card: AutomationCard, item: LibraryItem, vars: Record<string, string>): Promise<StepOutcome> {
    try {
      return await runActionCard(card, {
        item,
        origins: this.origins(),
        library: this.ctx.library,
        alive: () => this.alive(),
        vars,
        now: this.ctx.now,
        sleep: this.ctx.sleep,
      });
    } catch (error) {
      return { status: "error", reason: errorText(error) };
    }
  }

  private async conditionCard(card: AutomationCard, cursor: PathCursor): Promise<void> {
    const item = this.item(cursor.itemId);
    let yes = false;
    if (item) {
      const size = card.config.condField === "condSize" ? await itemSizeBytes(this.ctx.library, item.id) : null;
      yes = evaluateCondition(card, item, size);
    }
    this.mark(this.step(card.id), "success", runText(yes ? "branch.yes" : "branch.no"));
    const taken: AutomationCard[] = [];
    for (const link of childrenOf(this.profile, card.id)) {
      const side = link.branch === "no" ? "no" : "yes";
      if ((side === "yes") !== yes) this.skipSubtree(link.to, reasonText("branchNotTaken"));
      else {
        const target = this.byId.get(link.to);
        if (target && !this.visited.has(target.id)) taken.push(target);
      }
    }
    await this.write();
    await this.visitTargets(taken, cursor);
  }

  private async publishCard(card: AutomationCard, cursor: PathCursor): Promise<void> {
    const step = this.step(card.id);
    if (!step || step.status === "success" || step.status === "skipped" || step.status === "error") return this.visitChildren(card, cursor);
    const item = this.item(cursor.itemId);
    if (!item) {
      this.fail(cursor, reasonText("itemGone"));
      return;
    }
    step.status = "running";
    step.startedAt = this.ctx.now();
    await this.write();
    const overrides = this.run.overrides;
    if (overrides[PUBLISH_REVIEW] === false) {
      this.mark(step, "success", runText("publishHanded"));
      await this.write();
      return this.visitChildren(card, cursor);
    }
    const reviewed = overrides[publishReviewKey(card.id)];
    const review: PublishReviewState = { answered: overrides[REVIEWED] === true, value: isObject(reviewed) ? reviewed : null };
    const describe = this.profile.cards.find((entry) => entry.kind === "describe") ?? null;
    const answer = await runPublishCard({ card, describe, item, review, vars: { versao: String(this.version(cursor)) } }, this.ctx.publish);
    if (answer.kind === "review") {
      this.ctx.publish.seedChannels(item.id, answer.channels as PublishChannel[]);
      overrides[PUBLISH_REVIEW] = item.id;
      this.run.status = "waitingReview";
      step.status = "pending";
      step.startedAt = null;
      step.endedAt = null;
      await this.write();
      this.paused = true;
      return;
    }
    if (answer.kind === "published") this.mark(step, "success", runText("published", { count: answer.count }));
    else if (answer.kind === "skipped") this.mark(step, "skipped", reasonText(answer.reason));
    else {
      this.mark(step, "error", answer.reason);
      this.fail(cursor, answer.reason);
    }
    await this.write();
    if (cursor.failure === null && this.alive()) await this.visitChildren(card, cursor);
  }

  /** Carries out the cursor's pending render or join group. */
  private async carryOut(cursor: PathCursor): Promise<void> {
    if (cursor.pending.length === 0 || cursor.pendingKind === null) return;
    const cards = cursor.pending;
    const kind = cursor.pendingKind;
    cursor.pending = [];
    cursor.pendingKind = null;
    const steps = cards.flatMap((card) => this.step(card.id) ?? []);
    const stored = this.run.overrides[currentItemKey(cursor.pathId)];
    if (steps.every((s) => s.status === "success" || s.status === "skipped") && nonEmpty(stored)) {
      cursor.itemId = stored;
      return;
    }
    const startedAt = this.ctx.now();
    for (const s of steps) {
      s.status = "running";
      s.startedAt = startedAt;
      s.endedAt = null;
      s.reason = null;
    }
    await this.write();
    let reason: string | null = null;
    let noJoin = false;
    const current = this.item(cursor.itemId);
    if (!current) reason = reasonText("itemGone");
    else if (kind === "render") {
      let editId: string | null = null;
      try {
        editId = await startRenderGroup(cards, current, this.ctx.stores, this.ctx.render, this.run.overrides);
      } catch (error) {
        reason = error instanceof RenderGroupError ? reasonText(error.tag) : errorText(error);
      }
      if (editId !== null) {
        const result = await this.waitForItem(editId);
        if (result === "dead") return;
        if (result === "complete") this.setCurrent(cursor, editId);
        else reason = result === "gone" ? reasonText("itemGone") : reasonText("renderFailed");
      }
    } else {
      let mergeId: string | null = null;
      try {
        mergeId = await startJoinGroup(cards, current, this.ctx.library.items(), this.ctx.render);
        noJoin = mergeId === null;
      } catch (error) {
        reason = errorText(error);
      }
      if (mergeId !== null) {
        const result = await this.waitForItem(mergeId);
        if (result === "dead") return;
        if (result === "complete") {
          const before = cursor.itemId;
          this.setCurrent(cursor, mergeId);
          const kept = new Set([this.run.itemId, ...(Array.isArray(this.run.overrides[ORIGIN_ITEMS]) ? (this.run.overrides[ORIGIN_ITEMS] as unknown[]) : [])]);
          if (!kept.has(before)) this.ctx.library.deleteItem(before).catch((error: unknown) => console.error("delete_item failed", error));
        } else reason = result === "gone" ? reasonText("itemGone") : reasonText("joinFailed");
      }
    }
    const endedAt = this.ctx.now();
    for (const s of steps) {
      if (s.status === "skipped") continue;
      s.status = reason !== null ? "error" : noJoin ? "skipped" : "success";
      s.reason = reason ?? (noJoin ? reasonText("noJoinVideo") : null);
      s.endedAt = endedAt;
    }
    if (reason !== null) this.fail(cursor, reason);
    await this.write();
  }

  /**
   * Polls the library once a second for a produced item. An item that vanishes once seen,
   * or is not seen within a minute, is gone: otherwise every later run would wait forever.
   */
  private async waitForItem(id: string): Promise<"complete" | "failed" | "gone" | "dead"> {
    const since = this.ctx.now();
    let seen = false;
    for (;;) {
      if (!this.alive()) return "dead";
      const item = this.item(id);
      if (item) {
        seen = true;
        if (item.status === "complete") return "complete";
        if (item.status === "error" || item.status === "cancelled") return "failed";
      } else if (seen || this.ctx.now() - since >= ITEM_APPEAR_LIMIT_MS) return "gone";
      await this.ctx.sleep(POLL_MS);
    }
  }

  /** "Mover o original" and "Apagar o original" at the end of the flow, once each. */
  private async runDeferredSourceCards(): Promise<void> {
    const done = new Set<string>();
    for (const entry of this.deferred) {
      if (!this.alive()) return;
      const step = this.step(entry.card.id);
      if (!step || step.status !== "pending") continue;
      if (done.has(entry.card.kind)) {
        this.mark(step, "skipped", reasonText("alreadyDone"));
        await this.write();
        continue;
      }
      if (entry.card.kind === "removeSource" && entry.card.config.onlyIfOk !== false && this.firstFailure !== null) {
        this.mark(step, "skipped", reasonText("earlierFailure"));
        await this.write();
        continue;
      }
      const current = this.item(entry.itemId);
      if (!current || !this.item(this.run.itemId)) {
        this.mark(step, "error", reasonText("itemGone"));
        this.firstFailure ??= reasonText("itemGone");
        await this.write();
        continue;
      }
      step.status = "running";
      step.startedAt = this.ctx.now();
      await this.write();
      let outcome: StepOutcome;
      try {
        outcome = await runActionCard(entry.card, {
          item: current,
          origins: this.origins().filter((origin) => !this.pathEnds.has(origin.id)),
          library: this.ctx.library,
          alive: () => this.alive(),
          vars: { versao: String(entry.version) },
          now: this.ctx.now,
          sleep: this.ctx.sleep,
        });
      } catch (error) {
        outcome = { status: "error", reason: errorText(error) };
      }
      this.mark(step, outcome.status, outcome.reason);
      if (outcome.status === "error") this.firstFailure ??= outcome.reason ?? "";
      if (outcome.status === "success") done.add(entry.card.kind);
      await this.write();
    }
  }

  /** Versions that ended with the same title get " (2)", " (3)"… */
  private async renameCollisions(): Promise<void> {
    const seen = new Set<string>();
    const counts = new Map<string, number>();
    for (const pathId of this.paths) {
      const id = this.run.overrides[currentItemKey(pathId)];
      if (!nonEmpty(id) || id === this.run.itemId || seen.has(id)) continue;
      seen.add(id);
      const item = this.item(id);
      if (!item) continue;
      const count = (counts.get(item.title) ?? 0) + 1;
      counts.set(item.title, count);
      if (count === 1) continue;
      try {
        await this.ctx.library.renameItem(id, `${item.title} (${count})`);
      } catch (error) {
        console.error("rename on branch collision failed", error);
      }
    }
  }
}

async function finish(walk: RunWalk, ctx: EngineContext, status: "success" | "error", reason: string | null): Promise<void> {
  walk.run.status = status;
  walk.run.reason = reason;
  walk.run.endedAt = ctx.now();
  await walk.write();
  void recordRunActivity(walk.run, ctx);
}

/** Executes one run to its end, to a review pause, or until it is cancelled. */
export async function runAutomation(run: AutomationRun, ctx: EngineContext): Promise<void> {
  const profile = ctx.profiles().find((entry) => entry.id === run.profileId);
  const walk = new RunWalk(run, profile ?? { id: run.profileId, name: run.profileName, context: "download", cards: [], links: [] }, ctx);
  if (!profile) return finish(walk, ctx, "error", reasonText("profileGone"));
  if (!triggerOf(profile)) return finish(walk, ctx, "error", reasonText("noTrigger"));
  if (ctx.needsReview(profile, walk.run.overrides)) {
    walk.run.status = "waitingReview";
    await walk.write();
    return;
  }
  try {
    await walk.start();
  } catch (error) {
    // A fault of the engine itself still closes the run instead of leaving it running.
    console.error("[automation] run failed", error);
    if (walk.alive()) await finish(walk, ctx, "error", errorText(error));
  }
}

/** The activity record of a finished run; runs still going or waiting get none. */
export async function recordRunActivity(run: AutomationRun, ctx: Pick<EngineContext, "runs" | "now">): Promise<void> {
  if (run.status === "pending" || run.status === "running" || run.status === "waitingReview") return;
  try {
    await ctx.runs.recordActivity({
      refItemId: run.itemId,
      title: `${run.profileName} · ${run.itemTitle}`,
      startedAt: run.createdAt,
      endedAt: run.endedAt ?? ctx.now(),
      status: run.status === "success" || run.status === "cancelled" ? run.status : "error",
      reason: run.reason,
    });
  } catch (error) {
    console.error("record_automation_activity failed", error);
  }
}

/** The oldest pending run (equal times in list order). */
export function nextPendingRun(runs: readonly AutomationRun[]): AutomationRun | null {
  let best: AutomationRun | null = null;
  for (const run of runs) if (run.status === "pending" && (best === null || run.createdAt < best.createdAt)) best = run;
  return best;
}

/** One pump per engine: a start while it goes does nothing; it runs one run at a time. */
export function createRunPump(ctx: EngineContext): { start: () => Promise<void>; busy: () => boolean } {
  let going: Promise<void> | null = null;
  const loop = async () => {
    for (;;) {
      const next = nextPendingRun(ctx.runs.list());
      if (!next) return;
      await runAutomation(next, ctx);
      if (ctx.runs.list().find((entry) => entry.id === next.id)?.status === "pending") return;
    }
  };
  return {
    start() {
      if (going) return going;
      going = loop()
        .catch((error: unknown) => console.error("[automation] pump failed", error))
        .finally(() => {
          going = null;
        });
      return going;
    },
    busy: () => going !== null,
  };
}

/** Clears of end automations in flight at once: each saves the whole library, and saves made together coalesce. */
const END_CLEARS_IN_FLIGHT = 8;

/**
 * The end-trigger watcher: a complete item carrying an end automation gets one run, and the
 * end automation is cleared so the run is never made twice (also not after a restart). Runs are
 * stored one by one in list order, each before its item's clear; the clears go a few at a time.
 */
export function createEndWatcher(ctx: EngineContext): (items: readonly LibraryItem[]) => Promise<void> {
  const handled = new Set<string>();
  return async (items) => {
    const clearing = new Set<Promise<void>>();
    for (const item of items) {
      const end = item.automation?.end;
      if (item.status !== "complete" || !nonEmpty(end) || handled.has(item.id)) continue;
      handled.add(item.id);
      const profile = ctx.profiles().find((entry) => entry.id === end);
      const batch = item.automation?.batch;
      // A restart between the run's write and the clearing below must not run it again.
      const exists = ctx.runs.list().some((run) => run.itemId === item.id && run.profileId === end && run.trigger === "end" && (run.batchId ?? null) === (batch ?? null));
      if (profile && !exists) {
        const run = makeRun(profile, item, "end", { ...(nonEmpty(batch) ? { batchId: batch, half: "cut" as const } : {}), now: ctx.now() });
        await ctx.runs.persist(run);
      }
      if (clearing.size >= END_CLEARS_IN_FLIGHT) await Promise.race(clearing);
      const clear: Promise<void> = ctx.library
        .setItemAutomation(item.id, item.automation?.extract ?? null, null, null, null)
        .then(
          () => undefined,
          (error: unknown) => console.error("set_item_automation failed", error),
        )
        .finally(() => clearing.delete(clear));
      clearing.add(clear);
    }
    await Promise.all(clearing);
  };
}
